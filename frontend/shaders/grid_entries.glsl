// The grid's entries as the velocity pass reads them: entry k holds the current position of the
// bird that gridBirds lists at k, with that bird's index in w. A search in the grid then reads
// one texel per candidate instead of two, the second waiting on the first. The positions are
// copied, not computed, so every bit stays as the state holds it.
//
// The target has one row more than the flock's texture, and that row's first texel holds the
// drift: the farthest any bird has moved since the grid's snapshot, so that a query reaching this
// much beyond the zone finds every bird that is within the zone now. A move that is huge or not
// a number leaves no usable bound (a huge value). One pass for both: a pass costs more than the
// work of either.

uniform highp sampler2D PositionTexture;
uniform highp sampler2D gridBirds;
uniform highp sampler2D gridSnapshot;

// Over `rows` rows of birds. Software GL runs both sides of a branch for a vector of fragments,
// but leaves a loop as soon as none of them has turns left: only the drift's own fragment loops.
float gridDrift(int rows) {
  float drift = 0.0;
  for (int y = 0; y < rows; y++) {
    for (int x = 0; x < int(resolution.x); x++) {
      ivec2 texel = ivec2(x, y);
      float moved = length(texelFetch(PositionTexture, texel, 0).xyz - texelFetch(gridSnapshot, texel, 0).xyz);
      drift = max(drift, moved <= GRID_LIMIT ? moved : 1e30);
    }
  }
  return drift;
}

void main() {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  int rows = int(resolution.y);
  if (texel.y == rows) {
    gl_FragColor = vec4(gridDrift(texel.x == 0 ? rows : 0), 0.0, 0.0, 1.0);
    return;
  }
  float bird = texelFetch(gridBirds, texel, 0).r;
  int index = int(bird);
  int width = int(resolution.x);
  vec3 position = texelFetch(PositionTexture, ivec2(index & (width - 1), index / width), 0).xyz;
  gl_FragColor = vec4(position, bird);
}
