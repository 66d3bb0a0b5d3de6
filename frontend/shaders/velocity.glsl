// Velocity pass, plain: one fragment per bird at the bird's own texel, each scanning the flock
// in bird order. The reference the scheduled pass is held to. Built on flock_bird.glsl.

void main() {
  Flight f = beginFlight(ivec2(gl_FragCoord.xy));
  f.reads = findInBirdOrder(f, 0, BIRD_COUNT);
  actOnFound(f);
#ifdef NEIGHBOUR_REPORT
  gl_FragColor = vec4(neighbourReport(f), 1.0);
#else
  gl_FragColor = vec4(finishFlight(f), 1.0);
#endif
}
