// Puts each bird's result from the scheduled velocity pass back at the bird's own texel, with
// w = 1 as the velocity state has it.

uniform highp sampler2D scheduledVelocity;
// Per bird: the texel of scheduledVelocity that holds its result.
uniform highp sampler2D birdPlaces;

void main() {
  ivec2 place = ivec2(texelFetch(birdPlaces, ivec2(gl_FragCoord.xy), 0).rg);
  gl_FragColor = vec4(texelFetch(scheduledVelocity, place, 0).xyz, 1.0);
}
