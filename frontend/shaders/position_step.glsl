// One bird's move in a step: along the velocity of the previous step, with its wing phase
// turned. Reads this fragment's texel of PositionTexture and VeloctiyTexture, the state before
// the step, which whoever includes this declares.

uniform float del_change;

vec4 movedBird() {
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
  return vec4(position + velocity * dt * 15.0, phase);
}
