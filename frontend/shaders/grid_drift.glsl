// The farthest any bird has moved since the grid's snapshot: a query that reaches this much
// beyond the zone finds every bird that is within the zone now. A move that is huge or not a
// number leaves no usable bound (a huge value). Rendered as one fragment.

uniform highp sampler2D PositionTexture;
uniform highp sampler2D gridSnapshot;

void main() {
  float drift = 0.0;
  for (int y = 0; y < int(resolution.y); y++) {
    for (int x = 0; x < int(resolution.x); x++) {
      ivec2 texel = ivec2(x, y);
      float moved = length(texelFetch(PositionTexture, texel, 0).xyz - texelFetch(gridSnapshot, texel, 0).xyz);
      drift = max(drift, moved <= GRID_LIMIT ? moved : 1e30);
    }
  }
  gl_FragColor = vec4(drift, 0.0, 0.0, 1.0);
}
