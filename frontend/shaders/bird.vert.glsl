// Bird draw, vertex stage: one of the seven vertices of a bird. Beats the wings,
// turns the shape along the bird's velocity, moves it to the bird and picks its role colour.
precision mediump float;
precision mediump int;
precision lowp sampler2D;

attribute mediump float birdVertex;

// World positions and the state they come from stay at high precision: where medium precision
// means half floats, a bird 700 units out would otherwise be drawn up to a quarter unit off.
uniform highp sampler2D PositionTexture;
uniform highp sampler2D VeloctiyTexture;
uniform sampler2D StrategicTexture;
uniform vec3 color;
uniform vec3 strategicLeadersColor;
uniform vec3 strategicConsultantsColor;
uniform vec3 changeChampionsColor;

varying vec4 vertex_color;
varying float zcoordi;

void main() {
  // Bird i owns vertices 7i to 7i + 6 and texel (i mod FLOCK_WIDTH, i / FLOCK_WIDTH) of the state
  // and role textures: fetched as texels, with no coordinates to scale and wrap.
  highp int bird = gl_VertexID / BIRD_SHAPE_VERTICES;
  highp ivec2 texel = ivec2(bird % FLOCK_WIDTH, bird / FLOCK_WIDTH);
  highp vec4 temp_position = texelFetch(PositionTexture, texel, 0);
  highp vec3 pos = temp_position.xyz;
  vec3 velocity = normalize(texelFetch(VeloctiyTexture, texel, 0).xyz);

  // Wing beat: the tips swing 5 units up and down (unscaled, unlike the shape).
  highp vec3 newPosition = position;
  if (birdVertex == 4.0 || birdVertex == 7.0) {
    newPosition.y = sin(temp_position.w) * 5.0;
  }

  // The mesh's rotation only: the nose turns from +z to +x, the wings onto the z axis.
  newPosition = mat3(modelMatrix) * newPosition;

  // Pitch about z by the climb, then heading about y: together they carry +x onto the velocity.
  velocity.z *= -1.0;
  float xz = length(velocity.xz);
  float cosry = 1.0;
  float sinry = 0.0;
  // A bird flying (nearly) straight up or down has no heading of its own: it keeps +x.
  if (xz >= 0.0001) {
    cosry = velocity.x / xz;
    sinry = velocity.z / xz;
  }
  float cosrz = xz;
  float sinrz = velocity.y;

  mat3 pitch = mat3(cosrz, sinrz, 0.0, -sinrz, cosrz, 0.0, 0.0, 0.0, 1.0);
  mat3 heading = mat3(cosry, 0.0, -sinry, 0.0, 1.0, 0.0, sinry, 0.0, cosry);
  newPosition = heading * pitch * newPosition;

  // World coordinates: the mesh's transform is not applied again.
  newPosition += pos;
  zcoordi = newPosition.z;

  // Leader before consultant before champion; a channel counts from one half up.
  vec4 strategicData = texelFetch(StrategicTexture, texel, 0);
  float hasLeader = step(0.5, strategicData.r);
  float hasConsultant = step(0.5, strategicData.g) * (1.0 - hasLeader);
  float hasChampion = step(0.5, strategicData.b) * (1.0 - hasLeader) * (1.0 - step(0.5, strategicData.g));
  vec3 finalColor = color * (1.0 - hasLeader - hasConsultant - hasChampion)
    + strategicLeadersColor * hasLeader
    + strategicConsultantsColor * hasConsultant
    + changeChampionsColor * hasChampion;

  vertex_color = vec4(finalColor, 1.0);
  // Two matrix-vector products: the product of the matrices would be taken again per vertex.
  gl_Position = projectionMatrix * (viewMatrix * vec4(newPosition, 1.0));
}
