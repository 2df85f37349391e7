// A closed profile swept along a path into flat-shaded triangles: what
// three.js's ExtrudeGeometry makes of a shape without holes along an extrude
// path without bevels, written straight into typed arrays. The very same
// double arithmetic, rounded to float32 once, gives the very same bits, in
// a fraction of the time (three.js collects each value in plain arrays first).
import { BufferAttribute, BufferGeometry, Float32BufferAttribute, ShapeUtils, type Curve, type Shape, type Vector3 } from 'three';

/** three.js's default curve segments per shape curve. */
const curveSegments = 12;

/**
 * The geometry of `new ExtrudeGeometry(shape, { steps, bevelEnabled: false,
 * extrudePath: path })`, attribute for attribute and group for group: the two
 * lids (group 0), then the side walls (group 1); uv as three.js's world uv
 * generator gives it; normals per face. The shape must have no holes.
 */
export function sweepProfile(shape: Shape, path: Curve<Vector3>, steps: number): BufferGeometry {
  const geometry = new BufferGeometry();
  const stations = path.getSpacedPoints(steps);
  const { normals, binormals } = path.computeFrenetFrames(steps, false);

  const { shape: outline, holes } = shape.extractPoints(curveSegments);
  if (holes.length > 0) throw new Error('a swept profile has no holes');
  const contour = ShapeUtils.isClockWise(outline) ? outline : outline.reverse();
  // Drops a closing point equal to the first from the contour itself, as three.js does.
  const faces = ShapeUtils.triangulateShape(contour, holes);
  const count = contour.length;

  // Every station's profile, as (x, y, z) in doubles.
  const ring = new Float64Array(3 * count * (steps + 1));
  for (let s = 0, o = 0; s <= steps; s++) {
    const { x: px, y: py, z: pz } = stations[s];
    const n = normals[s];
    const b = binormals[s];
    for (let i = 0; i < count; i++, o += 3) {
      const { x: u, y: v } = contour[i];
      ring[o] = px + n.x * u + b.x * v;
      ring[o + 1] = py + n.y * u + b.y * v;
      ring[o + 2] = pz + n.z * u + b.z * v;
    }
  }

  const lidVertices = 2 * 3 * faces.length;
  const sideVertices = 6 * count * steps;
  const position = new Float32Array(3 * (lidVertices + sideVertices));
  const uv = new Float32Array(2 * (lidVertices + sideVertices));
  let p = 0;
  let t = 0;
  // A lid's uv is its x and y.
  const lidVertex = (index: number): void => {
    const r = 3 * index;
    position[p++] = ring[r];
    position[p++] = ring[r + 1];
    position[p++] = ring[r + 2];
    uv[t++] = ring[r];
    uv[t++] = ring[r + 1];
  };
  for (const [a, b, c] of faces) {
    lidVertex(c);
    lidVertex(b);
    lidVertex(a);
  }
  const last = count * steps;
  for (const [a, b, c] of faces) {
    lidVertex(a + last);
    lidVertex(b + last);
    lidVertex(c + last);
  }

  // A wall quad a, b, c, d as the triangles a b d and b c d; its uv is
  // (x, 1 − z), or (y, 1 − z) where its a–b edge runs more along y than x.
  const wallVertex = (index: number, alongX: boolean): void => {
    const r = 3 * index;
    position[p++] = ring[r];
    position[p++] = ring[r + 1];
    position[p++] = ring[r + 2];
    uv[t++] = alongX ? ring[r] : ring[r + 1];
    uv[t++] = 1 - ring[r + 2];
  };
  for (let j = count - 1; j >= 0; j--) {
    const k = j === 0 ? count - 1 : j - 1;
    for (let s = 0; s < steps; s++) {
      const a = j + count * s;
      const b = k + count * s;
      const c = k + count * (s + 1);
      const d = j + count * (s + 1);
      const alongX = Math.abs(ring[3 * a + 1] - ring[3 * b + 1]) < Math.abs(ring[3 * a] - ring[3 * b]);
      wallVertex(a, alongX);
      wallVertex(b, alongX);
      wallVertex(d, alongX);
      wallVertex(b, alongX);
      wallVertex(c, alongX);
      wallVertex(d, alongX);
    }
  }

  geometry.addGroup(0, lidVertices, 0);
  geometry.addGroup(lidVertices, sideVertices, 1);
  geometry.setAttribute('position', new Float32BufferAttribute(position, 3));
  geometry.setAttribute('uv', new Float32BufferAttribute(uv, 2));
  const normal = new BufferAttribute(faceNormals(position), 3);
  // As three.js's computeVertexNormals leaves it: flagged for upload.
  normal.needsUpdate = true;
  geometry.setAttribute('normal', normal);
  return geometry;
}

/**
 * Flat normals of a triangle list, as three.js's computeVertexNormals makes
 * them for a geometry without index: (c − b) × (a − b) from the float32
 * positions, stored as float32, then each scaled by 1 / its length (the
 * stored values read back) and stored again.
 */
function faceNormals(position: Float32Array): Float32Array {
  const normal = new Float32Array(position.length);
  for (let i = 0; i < position.length; i += 9) {
    const ax = position[i], ay = position[i + 1], az = position[i + 2];
    const bx = position[i + 3], by = position[i + 4], bz = position[i + 5];
    const cx = position[i + 6], cy = position[i + 7], cz = position[i + 8];
    const cbx = cx - bx, cby = cy - by, cbz = cz - bz;
    const abx = ax - bx, aby = ay - by, abz = az - bz;
    const x = Math.fround(cby * abz - cbz * aby);
    const y = Math.fround(cbz * abx - cbx * abz);
    const z = Math.fround(cbx * aby - cby * abx);
    const scale = 1 / (Math.sqrt(x * x + y * y + z * z) || 1);
    const nx = x * scale, ny = y * scale, nz = z * scale;
    for (let v = i; v < i + 9; v += 3) {
      normal[v] = nx;
      normal[v + 1] = ny;
      normal[v + 2] = nz;
    }
  }
  return normal;
}
