// Position pass of the compute helper's own step, which declares the state samplers.

void main() {
  gl_FragColor = movedBird();
}
