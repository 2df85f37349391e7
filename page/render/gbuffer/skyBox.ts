import { BoxGeometry, Mesh } from 'three';

/** Unit cube centred on its origin; the geometry pass scales it around the camera to mark the sky. */
export const skyBox = new Mesh(new BoxGeometry(1, 1, 1));
