// The flock's one draw: every bird's shape in one geometry, with a material whose
// vertex shader finds each bird's state and role in the GPU textures.
import { Color, DoubleSide, Mesh, ShaderMaterial, type IUniform, type Scene, type Texture } from 'three';
import birdFragmentShader from '../shaders/bird.frag.glsl?raw';
import birdVertexShader from '../shaders/bird.vert.glsl?raw';
import { BIRD_SHAPE_VERTICES, BirdGeometry } from './bird_geometry';
import { TEXTURE_WIDTH } from './constants';

export interface BirdUniforms {
  [name: string]: IUniform;
  // Linear-light colours; the theme overwrites them before the first frame.
  color: IUniform<Color>;
  strategicLeadersColor: IUniform<Color>;
  strategicConsultantsColor: IUniform<Color>;
  changeChampionsColor: IUniform<Color>;
  // The state the last compute step wrote, bound every frame.
  PositionTexture: IUniform<Texture | null>;
  VeloctiyTexture: IUniform<Texture | null>;
  // The role markings: red leader, green consultant, blue champion.
  StrategicTexture: IUniform<Texture | null>;
}

export function birdUniforms(): BirdUniforms {
  return {
    color: { value: new Color(0x111111) },
    strategicLeadersColor: { value: new Color(0xff2200) },
    strategicConsultantsColor: { value: new Color(0x0066cc) },
    changeChampionsColor: { value: new Color(0xff6600) },
    PositionTexture: { value: null },
    VeloctiyTexture: { value: null },
    StrategicTexture: { value: null },
  };
}

// Opaque, depth-tested and depth-writing, both faces drawn: a wing seen from below is still a
// wing. The shader writes linear colours as they are, with no tone mapping.
export function birdMaterial(uniforms: BirdUniforms): ShaderMaterial {
  return new ShaderMaterial({
    uniforms,
    vertexShader: birdVertexShader,
    fragmentShader: birdFragmentShader,
    defines: { FLOCK_WIDTH: String(TEXTURE_WIDTH), BIRD_SHAPE_VERTICES: String(BIRD_SHAPE_VERTICES) },
    side: DoubleSide,
    transparent: false,
    depthTest: true,
    depthWrite: true,
    toneMapped: false,
  });
}

export interface Birds {
  mesh: Mesh<BirdGeometry, ShaderMaterial>;
  uniforms: BirdUniforms;
}

// Builds the flock's mesh and adds it to `scene`.
export function createBirds(scene: Scene): Birds {
  const uniforms = birdUniforms();
  const mesh = new Mesh(new BirdGeometry(), birdMaterial(uniforms));
  // The shader uses only the rotation part of this transform, to turn the nose from +z to +x.
  mesh.rotation.y = Math.PI / 2;
  mesh.matrixAutoUpdate = false;
  mesh.updateMatrix();
  // The birds' places come from the state texture, not from the shape's bounds.
  mesh.frustumCulled = false;
  scene.add(mesh);
  return { mesh, uniforms };
}
