// Builds the program three makes for a compute material ahead of its first draw: for the target
// it writes (which decides the program three makes), waiting for the link (three would leave
// that to the first draw).
import {
  BufferGeometry,
  Float32BufferAttribute,
  Mesh,
  OrthographicCamera,
  type ShaderMaterial,
  type WebGLRenderTarget,
  type WebGLRenderer,
} from 'three';

interface MaterialProgram {
  currentProgram?: { program: WebGLProgram; getUniforms(): unknown };
}

function materialProgram(renderer: WebGLRenderer, material: ShaderMaterial): MaterialProgram['currentProgram'] {
  return (renderer.properties.get(material) as MaterialProgram).currentProgram;
}

// The linked program three made for `material`, if it made one.
export function programOf(renderer: WebGLRenderer, material: ShaderMaterial): WebGLProgram | null {
  return materialProgram(renderer, material)?.program ?? null;
}

export function buildProgram(renderer: WebGLRenderer, material: ShaderMaterial, target: WebGLRenderTarget): void {
  // The compute helper's full-screen triangle has positions and texture coordinates only;
  // normals would make three build other programs.
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([-1, 3, 0, -1, -1, 0, 3, -1, 0], 3));
  geometry.setAttribute('uv', new Float32BufferAttribute([0, 2, 0, 0, 2, 0], 2));
  const quad = new Mesh(geometry, material);
  const camera = new OrthographicCamera(-1, 1, 1, -1, 0, 1);
  const previous = renderer.getRenderTarget();
  try {
    renderer.setRenderTarget(target);
    renderer.compile(quad, camera);
    // Three's first look at the program's uniforms checks the link status, which waits for the
    // link to end.
    materialProgram(renderer, material)?.getUniforms();
  } finally {
    renderer.setRenderTarget(previous);
    geometry.dispose();
  }
}
