// One bird's shape, shared by all birds of the flock: three triangles (a thin vertical body and
// two wings) drawn once per bird as instances. The wings share their inner corners, so the
// shape has seven distinct vertices, indexed: software GL shades each once per bird.
import { BufferAttribute, InstancedBufferAttribute, InstancedBufferGeometry } from 'three';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';

export const BIRD_SCALE = 0.35;

// Unscaled, nose towards +z. The vertex shader beats the wings by moving vertices 4 and 7, the
// wing tips (the numbers are the vertices' birdVertex attribute).
const BIRD_VERTICES: readonly (readonly [number, number, number, number])[] = [
  [0, 0, -6, 0],
  [0, 1, -15, 1],
  [0, 0, 8, 2],
  [0, 0, -4, 3],
  [-6, 0, 0, 4],
  [0, 0, 4, 5],
  [6, 0, 0, 7],
];
// Body, left wing, right wing.
const BIRD_TRIANGLES = [0, 1, 2, 3, 4, 5, 5, 6, 3];

export class BirdGeometry extends InstancedBufferGeometry {
  constructor() {
    super();
    const positions = new Float32Array(BIRD_VERTICES.length * 3);
    const vertexNumbers = new Float32Array(BIRD_VERTICES.length);
    BIRD_VERTICES.forEach(([x, y, z, number], v) => {
      positions.set([x * BIRD_SCALE, y * BIRD_SCALE, z * BIRD_SCALE], v * 3);
      vertexNumbers[v] = number;
    });

    // Each bird reads its state at its texel's lower-left corner: exact multiples of 1/64, which
    // nearest-texel sampling resolves to that very texel.
    const references = new Float32Array(BIRD_COUNT * 2);
    for (let i = 0; i < BIRD_COUNT; i++) {
      references[i * 2] = (i % TEXTURE_WIDTH) / TEXTURE_WIDTH;
      references[i * 2 + 1] = Math.floor(i / TEXTURE_WIDTH) / TEXTURE_WIDTH;
    }

    this.setIndex(BIRD_TRIANGLES);
    this.setAttribute('position', new BufferAttribute(positions, 3));
    this.setAttribute('birdVertex', new BufferAttribute(vertexNumbers, 1));
    this.setAttribute('reference', new InstancedBufferAttribute(references, 2));
    this.instanceCount = BIRD_COUNT;
  }
}
