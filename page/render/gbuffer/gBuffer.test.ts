import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  AdditiveBlending,
  AlwaysDepth,
  BoxGeometry,
  Color,
  DoubleSide,
  GLSL3,
  Group,
  InstancedBufferGeometry,
  InstancedMesh,
  KeepStencilOp,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  MeshPhysicalMaterial,
  MeshStandardMaterial,
  ShaderMaterial,
  Texture,
  type Camera,
  type Object3D,
  type Scene,
  type WebGLRenderer,
} from 'three';
import {
  convertToGBufferMaterial,
  gBufferVariantKey,
  gBufferVariants,
  OpaqueMaterial,
  opaqueRenderState,
  type GBufferObjectData,
} from './gBuffer';


function drawHook(mesh: Mesh): void {
  mesh.onBeforeRender({} as WebGLRenderer, {} as Scene, {} as Camera, mesh.geometry, mesh.material as ShaderMaterial, new Group());
}

afterEach(() => vi.restoreAllMocks());

describe('gBufferVariantKey', () => {
  it.each([
    [[false, false, false, false, false], 0],
    [[false, false, false, true, false], 1],
    [[false, false, true, false, false], 2],
    [[false, true, false, false, false], 4],
    [[true, false, false, false, false], 8],
    [[false, false, false, false, true], 16],
    [[true, false, true, false, true], 26],
    [[true, true, true, true, true], 31],
  ] as [[boolean, boolean, boolean, boolean, boolean], number][])('%j -> %i', (flags, key) => {
    expect(gBufferVariantKey(...flags)).toBe(key);
  });
});

describe('gBufferVariants', () => {
  it.each([
    [0, '', ['color', 'roughness', 'metalness', 'emissive', 'emissiveIntensity']],
    [16, 'USE_INSTANCING', ['color', 'roughness', 'metalness', 'emissive', 'emissiveIntensity']],
    [5, 'USE_NORMAL_MAP, USE_EMISSION_MAP', ['color', 'normalMap', 'roughness', 'metalness', 'emissiveMap', 'emissiveIntensity']],
    [10, 'USE_MAP, USE_ORM_MAP', ['map', 'roughnessMap', 'emissive', 'emissiveIntensity']],
    [
      31,
      'USE_MAP, USE_NORMAL_MAP, USE_ORM_MAP, USE_EMISSION_MAP, USE_INSTANCING',
      ['map', 'normalMap', 'roughnessMap', 'emissiveMap', 'emissiveIntensity'],
    ],
  ])('variant %i is named "%s" with its key list', (key, name, materialKeys) => {
    const variant = gBufferVariants[key];
    expect(variant.name).toBe(name);
    expect(variant.materialKeys).toEqual(materialKeys);
    expect(Object.keys(variant.defines)).toEqual(name === '' ? [] : name.split(', '));
  });

  it('holds 32 distinct materials whose names follow their key bits', () => {
    expect(gBufferVariants).toHaveLength(32);
    expect(new Set(gBufferVariants).size).toBe(32);
    const bits: [number, string][] = [[8, 'USE_MAP'], [4, 'USE_NORMAL_MAP'], [2, 'USE_ORM_MAP'], [1, 'USE_EMISSION_MAP'], [16, 'USE_INSTANCING']];
    gBufferVariants.forEach((variant, key) => {
      expect(variant.name).toBe(bits.filter(([bit]) => key & bit).map(([, define]) => define).join(', '));
    });
  });

  it('gives the flag-clear uniforms their defaults and every variant identity history matrices', () => {
    const plain = gBufferVariants[0].uniforms;
    expect(plain.color.value).toEqual(new Color(1, 1, 1));
    expect(plain.emissive.value).toEqual(new Color(1, 1, 1));
    expect(plain.roughness.value).toBe(0.001);
    expect(plain.metalness.value).toBe(0);
    expect(plain.emissiveIntensity.value).toBe(1);
    for (const variant of gBufferVariants) {
      expect(variant.uniforms.previousWorldMatrix.value).toEqual(new Matrix4());
      expect(variant.uniforms.previousViewMatrix.value).toEqual(new Matrix4());
    }
  });
});

describe('OpaqueMaterial', () => {
  // Whatever a custom material asks for, it must write depth and mark its
  // pixels as geometry, or the later passes treat them as sky.
  const contrary = {
    vertexShader: '',
    fragmentShader: '',
    side: DoubleSide,
    depthTest: false,
    depthFunc: AlwaysDepth,
    depthWrite: false,
    blending: AdditiveBlending,
    stencilWrite: false,
    stencilRef: 0,
    stencilZPass: KeepStencilOp,
  };

  it.each<[string, () => ShaderMaterial]>([
    ['a standard variant', () => gBufferVariants[0]],
    ['a custom material asking for depth write off and more', () => new OpaqueMaterial(contrary)],
    ['the stand-in of that custom material', () => new OpaqueMaterial(contrary, [], undefined, ['sphere']).standIns.sphere!],
  ])('%s draws with the opaque render state', (_, make) => {
    const material = make();
    expect(material).toMatchObject(opaqueRenderState);
    expect(material.glslVersion).toBe(GLSL3);
  });
});

describe('convertToGBufferMaterial', () => {
  const box = new BoxGeometry();
  const texture = new Texture();
  const allMaps = (): MeshStandardMaterial =>
    new MeshStandardMaterial({ map: texture, normalMap: texture, roughnessMap: texture, emissiveMap: texture });
  const flagged = (): Mesh => {
    const mesh = new Mesh(box, new MeshStandardMaterial());
    mesh.userData.instanced = true;
    return mesh;
  };

  it.each<[string, () => Mesh, number]>([
    ['plain standard', () => new Mesh(box, new MeshStandardMaterial()), 0],
    ['physical', () => new Mesh(box, new MeshPhysicalMaterial()), 0],
    ['instanced mesh', () => new InstancedMesh(box, new MeshStandardMaterial(), 2), 16],
    ['instanced geometry', () => new Mesh(new InstancedBufferGeometry(), new MeshStandardMaterial()), 16],
    ['user data flag', flagged, 16],
    ['colour map only', () => new Mesh(box, new MeshStandardMaterial({ map: texture })), 8],
    ['all four maps, instanced', () => new InstancedMesh(box, allMaps(), 2), 31],
  ])('%s -> variant %i', (_, makeMesh, key) => {
    const mesh = makeMesh();
    convertToGBufferMaterial(mesh);
    expect(mesh.material).toBe(gBufferVariants[key]);
  });

  it('keeps each object its own values and loads them into the shared variant before its draw', () => {
    const red = new Mesh(box, new MeshStandardMaterial({ color: 0xff0000, roughness: 0.25, emissiveIntensity: 3 }));
    const blue = new Mesh(box, new MeshStandardMaterial({ color: 0x0000ff, metalness: 0.75 }));
    convertToGBufferMaterial(red);
    convertToGBufferMaterial(blue);
    const variant = gBufferVariants[0];
    expect(blue.material).toBe(variant);

    drawHook(red);
    expect(variant.uniforms.color.value).toEqual(new Color(1, 0, 0));
    expect(variant.uniforms.roughness.value).toBe(0.25);
    expect(variant.uniforms.emissiveIntensity.value).toBe(3);
    expect(variant.uniformsNeedUpdate).toBe(true);

    variant.uniformsNeedUpdate = false;
    drawHook(blue);
    expect(variant.uniforms.color.value).toEqual(new Color(0, 0, 1));
    expect(variant.uniforms.roughness.value).toBe(1);
    expect(variant.uniforms.metalness.value).toBe(0.75);
    expect(variant.uniforms.emissiveIntensity.value).toBe(1);
    expect(variant.uniformsNeedUpdate).toBe(true);
  });

  it('stores the maps of a fully mapped instanced mesh under the variant keys', () => {
    const mesh = new InstancedMesh(box, allMaps(), 1);
    convertToGBufferMaterial(mesh);
    const data = mesh.userData.gBuffer as GBufferObjectData;
    expect(Object.keys(data.materialValues ?? {})).toEqual(['map', 'normalMap', 'roughnessMap', 'emissiveMap', 'emissiveIntensity']);
    drawHook(mesh);
    expect(gBufferVariants[31].uniforms.normalMap.value).toBe(texture);
  });

  it('treats objects as static: the previous world matrix is the current one at every draw', () => {
    const mesh = new Mesh(box, new MeshStandardMaterial());
    convertToGBufferMaterial(mesh);
    mesh.position.set(3, 4, 5);
    mesh.updateMatrixWorld();
    drawHook(mesh);
    expect(gBufferVariants[0].uniforms.previousWorldMatrix.value).toEqual(mesh.matrixWorld);
  });

  it('keeps a custom shader material and still sets its previous world matrix', () => {
    const custom = new OpaqueMaterial({ vertexShader: '', fragmentShader: '' });
    const mesh = new Mesh(box, custom);
    mesh.position.set(1, 2, 3);
    mesh.updateMatrixWorld();
    convertToGBufferMaterial(mesh);
    expect(mesh.material).toBe(custom);
    expect((mesh.userData.gBuffer as GBufferObjectData).materialValues).toEqual({});
    drawHook(mesh);
    expect(custom.uniforms.previousWorldMatrix.value).toEqual(mesh.matrixWorld);
    expect(custom.uniformsNeedUpdate).toBe(true);
  });

  it('fails on a material that is neither standard nor a shader material', () => {
    expect(() => convertToGBufferMaterial(new Mesh(box, new MeshBasicMaterial()))).toThrow(
      'Unsupported material type MeshBasicMaterial',
    );
  });

  it('warns once per missing key, goes on, and draws the variant default for it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const material = new MeshStandardMaterial({ color: 0x00ff00 });
    delete (material as Partial<MeshStandardMaterial>).emissiveIntensity;
    const mesh = new Mesh(box, material);
    convertToGBufferMaterial(mesh);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('Object missing property emissiveIntensity', mesh);
    expect(mesh.material).toBe(gBufferVariants[0]);

    gBufferVariants[0].uniforms.emissiveIntensity.value = 7;
    drawHook(mesh);
    expect(gBufferVariants[0].uniforms.emissiveIntensity.value).toBe(1);
    expect(gBufferVariants[0].uniforms.color.value).toEqual(new Color(0, 1, 0));
  });

  it('gives non-mesh nodes only their history', () => {
    const plain: Object3D = new Group();
    convertToGBufferMaterial(plain);
    expect((plain.userData.gBuffer as GBufferObjectData).previousWorldMatrix).toBe(plain.matrixWorld);
  });
});
