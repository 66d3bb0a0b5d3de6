// The positions of the state before the step as a uniform block, for the searches: the same
// values as PositionTexture, copied into the block's buffer before the pass. Software GL reads a
// block with plain loads, where every texel fetch is a call into its sampling code; a search
// reads hundreds of positions per bird. Where the context has no room for the block,
// POSITIONS_FROM_TEXTURE keeps the searches on the texture.
#ifndef POSITIONS_FROM_TEXTURE
layout(std140) uniform BirdPositions {
  highp vec4 birdPositions[POSITION_BLOCK_BIRDS];
};
#define NEIGHBOUR_POSITION(bird) birdPositions[bird].xyz
#endif
