// The two texts that the city spells in lights. They are drawn only into the
// UI image, which windows, bulbs and light volumes read through the text camera.
import { Text } from 'troika-three-text';
import type { World } from '../playback/world';

export const TEXT_FONT = './astrolyt.ttf';
export const TEXT_SIZE = 0.35;
export const TEXT_COLOR = 0xf0ffff;

/** Both texts circle with this radius in the UI plane, at this angular speed (radians per second). */
const CIRCLE_RADIUS = 0.1;
const CIRCLE_SPEED = 3;

/** Each text and the centre of its circle; the position is the top left of the text block. */
const TEXT_LINES = [
  { text: 'Hello', centreX: -0.4, centreY: 0.2 },
  { text: 'Rudizede!', centreX: -0.9, centreY: -0.1 },
] as const;

/**
 * Adds "Hello" and "Rudizede!" to the world's `texts` scene and registers the
 * render listener that moves them along their circles at the frame's time.
 * Returns the texts in that order.
 */
export function createTexts(world: Pick<World, 'texts' | 'frame' | 'addRenderListener'>): Text[] {
  const texts = TEXT_LINES.map(({ text }) => {
    const mesh = new Text();
    mesh.font = TEXT_FONT;
    mesh.text = text;
    mesh.fontSize = TEXT_SIZE;
    mesh.position.z = -1;
    world.texts.add(mesh);
    return mesh;
  });

  world.addRenderListener(() => {
    const angle = CIRCLE_SPEED * world.frame.time;
    const dx = CIRCLE_RADIUS * Math.cos(angle);
    const dy = CIRCLE_RADIUS * Math.sin(angle);
    texts.forEach((mesh, i) => {
      mesh.position.x = TEXT_LINES[i].centreX + dx;
      mesh.position.y = TEXT_LINES[i].centreY + dy;
      mesh.color = TEXT_COLOR;
      // Lays the text out only once: moving and recolouring need no new layout.
      mesh.sync();
    });
  });
  return texts;
}
