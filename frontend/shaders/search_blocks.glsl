// What the searches read most, as uniform blocks: the positions of the state before the step
// (the same values as PositionTexture), the grid's entries (as gridEntries holds them) and its
// slots (as gridSlots holds them, two to a vector), put into the blocks' buffers before the
// pass. Software GL reads a block with plain loads, where every texel fetch is a call into its
// sampling code; a search reads hundreds of them per bird. Where the context has no room for
// the blocks, SEARCH_FROM_TEXTURES keeps the searches on the textures.
#ifndef SEARCH_FROM_TEXTURES
layout(std140) uniform BirdPositions {
  highp vec4 birdPositions[SEARCH_BLOCK_BIRDS];
};
layout(std140) uniform GridEntries {
  highp vec4 gridEntryBlock[SEARCH_BLOCK_BIRDS];
};
layout(std140) uniform GridSlots {
  highp vec4 gridSlotPairs[SEARCH_BLOCK_SLOTS / 2];
};
#define NEIGHBOUR_POSITION(bird) birdPositions[bird].xyz
#define NEIGHBOUR_ALTITUDE(bird) birdPositions[bird].y
#define GRID_ENTRY(entry) gridEntryBlock[entry]
#define GRID_SLOT(slot) ((slot & 1) == 0 ? gridSlotPairs[slot >> 1].xy : gridSlotPairs[slot >> 1].zw)
#endif
