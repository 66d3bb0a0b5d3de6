// Velocity pass, scheduled: fragment j computes bird birdOrder[j], so birds of similar cost
// shade side by side (a group of fragments runs as long as its slowest member); the gather
// pass then puts every result back at its bird's texel. Built on flock_bird.glsl, so each bird
// gets the same bits as from the plain pass. A bird still short of 17 qualifying neighbours
// after the first scanPrefix birds takes the rest from a grid of cells instead of reading the
// whole flock, visiting them so that they act in bird order all the same.
//
// Writes (velocity, texels read); the texels read are the cost the next schedule sorts by.

uniform highp sampler2D birdOrder;
// The grid: per slot, where its birds start in gridBirds and how many there are; the birds of
// each slot in ascending index. Built from a snapshot of the positions.
uniform highp sampler2D gridSlots;
uniform highp sampler2D gridBirds;
// How far any bird has moved since that snapshot; huge when no grid may be trusted.
uniform highp sampler2D gridDrift;
uniform bool gridReady;
uniform int scanPrefix;

int gridSlot(ivec3 cell) {
  int mask = GRID_AXIS_SLOTS - 1;
  return (cell.x & mask) + (cell.y & mask) * GRID_AXIS_SLOTS + (cell.z & mask) * GRID_AXIS_SLOTS * GRID_AXIS_SLOTS;
}

// The scan from bird `first` on, through the cells that can hold a bird within the zone now.
// The qualifying neighbours found there are kept lowest index first and act in that order, as
// they would in bird order. Once enough are kept to settle the scan (those that act and the
// seventeenth), birds of higher index cannot matter, and each cell's list, ascending, is left at
// the first of them. The bird's own cell, which holds most of its neighbours, comes first.
// False, with nothing changed, when the grid cannot vouch for this bird: no grid, a drift too
// large for the cells, a position far out or not a number.
bool scanGrid(inout Flight f, int first) {
  float drift = texelFetch(gridDrift, ivec2(0), 0).r;
  float reach = zoneRadius + drift + GRID_MARGIN;
  vec3 low = floor((f.selfPosition - reach) / GRID_CELL);
  vec3 span = floor((f.selfPosition + reach) / GRID_CELL) - low;
  bool nearby = all(lessThan(abs(f.selfPosition), vec3(GRID_LIMIT)));
  // Written so that NaN fails: spans below the slots' period never visit a slot twice.
  if (!(nearby && max(max(span.x, span.y), span.z) < float(GRID_MAX_SPAN))) return false;
  ivec3 lo = ivec3(low);
  ivec3 cells = ivec3(span) + 1;
  ivec3 own = ivec3(floor(f.selfPosition / GRID_CELL)) - lo;

  int needed = MAX_NEIGHBORS + 1 - f.count;
  int lowest[MAX_NEIGHBORS + 1];
  for (int i = 0; i <= MAX_NEIGHBORS; i++) lowest[i] = BIRD_COUNT;
  int found = 0;
  int bound = BIRD_COUNT;
  int cellCount = cells.x * cells.y * cells.z;
  for (int c = 0; c < cellCount; c++) {
    ivec3 offset = ivec3(c % cells.x, (c / cells.x) % cells.y, c / (cells.x * cells.y));
    ivec3 cell = lo + (own + offset) % cells;
    vec2 entry = texelFetch(gridSlots, birdTexel(gridSlot(cell)), 0).rg;
    int begin = int(entry.x);
    int end = begin + int(entry.y);
    f.reads++;
    for (int e = begin; e < end; e++) {
      f.reads++;
      int bird = int(texelFetch(gridBirds, birdTexel(e), 0).r);
      if (bird >= bound) break;
      if (bird < first) continue;
      vec3 birdPosition = texelFetch(PositionTexture, birdTexel(bird), 0).xyz;
      vec3 toNeighbor;
      float distSquared;
      if (!qualifies(f, birdPosition, toNeighbor, distSquared)) continue;
      found++;
      int carried = bird;
      for (int i = 0; i <= MAX_NEIGHBORS; i++) {
        int kept = min(lowest[i], carried);
        carried = max(lowest[i], carried);
        lowest[i] = kept;
      }
      if (found >= needed) {
        for (int i = 0; i <= MAX_NEIGHBORS; i++) {
          if (i == needed - 1) bound = lowest[i];
        }
      }
    }
  }

  for (int i = 0; i <= MAX_NEIGHBORS; i++) {
    if (i >= found) break;
    int bird = lowest[i];
    vec3 birdPosition = texelFetch(PositionTexture, birdTexel(bird), 0).xyz;
    vec3 toNeighbor;
    float distSquared;
    qualifies(f, birdPosition, toNeighbor, distSquared);
    if (!countAndAct(f, bird, birdPosition, toNeighbor, distSquared)) break;
  }
  return true;
}

void main() {
  int bird = int(texelFetch(birdOrder, ivec2(gl_FragCoord.xy), 0).r);
  Flight f = beginFlight(birdTexel(bird));
  int prefixEnd = clamp(scanPrefix, 0, BIRD_COUNT);
  scanInBirdOrder(f, 0, prefixEnd);
  if (!f.done && prefixEnd < BIRD_COUNT) {
    if (!(gridReady && scanGrid(f, prefixEnd))) scanInBirdOrder(f, prefixEnd, BIRD_COUNT);
  }
#ifdef NEIGHBOUR_REPORT
  gl_FragColor = vec4(neighbourReport(f), float(f.reads));
#else
  gl_FragColor = vec4(finishFlight(f), float(f.reads));
#endif
}
