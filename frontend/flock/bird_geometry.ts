// The flock's shape: three triangles per bird (a thin vertical body and two wings), all birds in
// one indexed draw. The wings share their inner corners, so a bird has seven distinct vertices:
// software GL shades each once. Not instanced: software GL runs its whole vertex pipeline once
// per instance, which cost the page half as much again as the same vertices in one run.
import { BufferAttribute, BufferGeometry } from 'three';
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

// Vertices of one bird: vertex v of the draw belongs to bird v / BIRD_SHAPE_VERTICES.
export const BIRD_SHAPE_VERTICES = BIRD_VERTICES.length;

export class BirdGeometry extends BufferGeometry {
  constructor() {
    super();
    // One bird's shape, scaled, then a copy of it per bird.
    const shape = BIRD_VERTICES.flatMap(([x, y, z]) => [x * BIRD_SCALE, y * BIRD_SCALE, z * BIRD_SCALE]);
    const numbers = BIRD_VERTICES.map(([, , , number]) => number);
    const vertexCount = BIRD_COUNT * BIRD_SHAPE_VERTICES;
    const positions = new Float32Array(vertexCount * 3);
    const vertexNumbers = new Float32Array(vertexCount);
    const indices = new (vertexCount > 0x10000 ? Uint32Array : Uint16Array)(BIRD_COUNT * BIRD_TRIANGLES.length);
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const first = bird * BIRD_SHAPE_VERTICES;
      positions.set(shape, first * 3);
      vertexNumbers.set(numbers, first);
      indices.set(BIRD_TRIANGLES.map((v) => first + v), bird * BIRD_TRIANGLES.length);
    }
    this.setIndex(new BufferAttribute(indices, 1));
    this.setAttribute('position', new BufferAttribute(positions, 3));
    this.setAttribute('birdVertex', new BufferAttribute(vertexNumbers, 1));
  }
}
