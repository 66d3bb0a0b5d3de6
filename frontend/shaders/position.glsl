// Position pass: moves each bird along the velocity of the previous step and turns its wing
// phase. PositionTexture and VeloctiyTexture are declared by the compute helper.

uniform float del_change;

void main() {
  vec2 uv = gl_FragCoord.xy / resolution.xy;
  vec4 state = texture2D(PositionTexture, uv);
  vec3 position = state.xyz;
  float phase = state.w;
  vec3 velocity = texture2D(VeloctiyTexture, uv).xyz;
  float dt = del_change;

  // Horizontal effort counts component by component; only climbing adds to the beat.
  float flapSpeed = abs(velocity.x) + abs(velocity.z);
  phase = mod(phase + dt * 1.0 + flapSpeed * dt * 1.5 + max(velocity.y, 0.0) * dt * 3.0, 50.0);

  // A velocity of 1 covers 15 world units per second.
  gl_FragColor = vec4(position + velocity * dt * 15.0, phase);
}
