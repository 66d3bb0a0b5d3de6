// The grid's entries as the velocity pass reads them: entry k holds the current position of the
// bird that gridBirds lists at k, with that bird's index in w. A search in the grid then reads
// one texel per candidate instead of two, the second waiting on the first. The positions are
// copied, not computed, so every bit stays as the state holds it.

uniform highp sampler2D PositionTexture;
uniform highp sampler2D gridBirds;

void main() {
  float bird = texelFetch(gridBirds, ivec2(gl_FragCoord.xy), 0).r;
  int index = int(bird);
  int width = int(resolution.x);
  vec3 position = texelFetch(PositionTexture, ivec2(index & (width - 1), index / width), 0).xyz;
  gl_FragColor = vec4(position, bird);
}
