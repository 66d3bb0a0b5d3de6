// Puts each bird's result from the scheduled velocity pass back at the bird's own texel, with
// w = 1 as the velocity state has it, and moves the bird as the position pass does: that pass
// reads only the state before the step, so one pass writes both halves of the next state.

uniform highp sampler2D scheduledVelocity;
// Per bird: the texel of scheduledVelocity that holds its result.
uniform highp sampler2D birdPlaces;

// The second target of the next state; a target without one drops it.
layout(location = 1) out highp vec4 movedPosition;

void main() {
  ivec2 place = ivec2(texelFetch(birdPlaces, ivec2(gl_FragCoord.xy), 0).rg);
  gl_FragColor = vec4(texelFetch(scheduledVelocity, place, 0).xyz, 1.0);
  movedPosition = movedBird();
}
