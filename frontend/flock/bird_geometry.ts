// One bird's shape, shared by all birds of the flock: three triangles (a thin vertical body and
// two wings) drawn once per bird as instances. The wings share their inner corners, so the
// shape has seven distinct vertices, indexed: software GL shades each once per bird.
import { BufferAttribute, InstancedBufferGeometry } from 'three';
import { BIRD_COUNT } from './constants';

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

    this.setIndex(BIRD_TRIANGLES);
    this.setAttribute('position', new BufferAttribute(positions, 3));
    this.setAttribute('birdVertex', new BufferAttribute(vertexNumbers, 1));
    // Instance i is bird i: the vertex shader finds its texel from the instance's number.
    this.instanceCount = BIRD_COUNT;
  }
}
