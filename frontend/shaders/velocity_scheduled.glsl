// Velocity pass, scheduled: fragment j computes the bird that birdOrder gives it, so birds of
// similar cost shade side by side (a group of fragments runs as long as its slowest member);
// the gather pass then puts every result back at its bird's texel. Built on flock_bird.glsl, so
// each bird gets the same bits as from the plain pass. A bird still short of 17 qualifying
// neighbours after its prefix of birds in bird order finds the rest in a grid of cells instead
// of reading the whole flock; they act in bird order all the same.
//
// Writes (velocity, where a search in bird order settles: one past the seventeenth qualifying
// neighbour, or 4096 when there are fewer). The next schedule picks the bird's search from it.

// Per fragment: the bird, and its prefix.
uniform highp sampler2D birdOrder;
// The grid: per slot, where its birds start in gridEntries and how many there are; then the
// birds of each slot in ascending index, as (position now, index), and in the first texel of
// the row after them how far any bird has moved since the grid's snapshot of the positions (huge
// when no grid may be trusted).
uniform highp sampler2D gridSlots;
uniform highp sampler2D gridEntries;
uniform bool gridReady;
// Whether the state may have moved since the grid's snapshot. If not, the drift is 0 and the
// entries pass, which measures it, did not run.
uniform bool gridMoved;
// When not negative, the prefix of every bird.
uniform int scanPrefix;

#ifndef GRID_ENTRY
#define GRID_ENTRY(entry) texelFetch(gridEntries, birdTexel(entry), 0)
#define GRID_SLOT(slot) texelFetch(gridSlots, birdTexel(slot), 0).rg
#endif

const int GRID_MAX_CELLS = GRID_MAX_SPAN * GRID_MAX_SPAN * GRID_MAX_SPAN;

int gridSlot(ivec3 cell) {
  int mask = GRID_AXIS_SLOTS - 1;
  return (cell.x & mask) + (cell.y & mask) * GRID_AXIS_SLOTS + (cell.z & mask) * GRID_AXIS_SLOTS * GRID_AXIS_SLOTS;
}

// The search from bird `first` on, through the cells that can hold a bird within the zone now:
// the lowest qualifying indices there, as many as the scan still needs, are kept as words in
// ascending index, as a search in bird order would have found them. Gives the texels read, or
// -1, with nothing found, when the grid cannot vouch for this bird: no grid, a drift too large
// for the cells, a position far out or not a number.
int findInGrid(Flight f, int first) {
  float drift = gridMoved ? texelFetch(gridEntries, ivec2(0, int(resolution.y)), 0).r : 0.0;
  float reach = zoneRadius + drift + GRID_MARGIN;
  vec3 low = floor((f.selfPosition - reach) / GRID_CELL);
  vec3 span = floor((f.selfPosition + reach) / GRID_CELL) - low;
  bool nearby = all(lessThan(abs(f.selfPosition), vec3(GRID_LIMIT)));
  // Written so that NaN fails.
  if (!(nearby && max(max(span.x, span.y), span.z) < float(GRID_MAX_SPAN))) return -1;
  ivec3 lo = ivec3(low);
  ivec3 hi = lo + ivec3(span);

  // The non-empty cells' runs of entries in gridEntries, then one flat loop over all of them: a
  // vector of lanes then runs as long as its longest list, not its longest cell each time.
  int begins[GRID_MAX_CELLS];
  int ends[GRID_MAX_CELLS];
  int cells = 0;
  int entries = 0;
  for (int z = lo.z; z <= hi.z; z++) {
    for (int y = lo.y; y <= hi.y; y++) {
      for (int x = lo.x; x <= hi.x; x++) {
        vec2 slot = GRID_SLOT(gridSlot(ivec3(x, y, z)));
        if (slot.y > 0.0) {
          begins[cells] = int(slot.x);
          ends[cells] = int(slot.x + slot.y);
          cells++;
          entries += int(slot.y);
        }
      }
    }
  }

  // The lowest qualifying indices met so far, ascending (BIRD_COUNT: none), kept in registers by
  // a fixed network of minimum and maximum per candidate: marking a set of bird indices instead
  // would store at a varying index, which software GL does lane by lane, for every candidate.
  int lowest[SETTLED];
  for (int i = 0; i < SETTLED; i++) lowest[i] = BIRD_COUNT;
  int cell = 0;
  int entry = cells > 0 ? begins[0] : 0;
  int end = cells > 0 ? ends[0] : 0;
  for (int k = 0; k < entries; k++) {
    if (entry == end) {
      cell++;
      entry = begins[cell];
      end = ends[cell];
    }
    vec4 candidate = GRID_ENTRY(entry);
    entry++;
    int bird = int(candidate.w);
    vec3 birdPosition = candidate.xyz;
    vec3 toNeighbor;
    float distSquared;
    int carried = bird >= first && qualifies(f, birdPosition, toNeighbor, distSquared) ? bird : BIRD_COUNT;
    for (int i = 0; i < SETTLED; i++) {
      int held = lowest[i];
      lowest[i] = min(held, carried);
      carried = max(held, carried);
    }
  }
  int reads = (hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1) + entries;

  // As many as the scan still needs, as words in ascending index.
  int wanted = SETTLED - kept;
  int word = -1;
  uint bits = 0u;
  int wordsBefore = words;
  for (int i = 0; i < SETTLED; i++) {
    int bird = lowest[i];
    if (i < wanted && bird < BIRD_COUNT) {
      if ((bird >> 5) != word) {
        if (bits != 0u) keepWord(word, bits);
        word = bird >> 5;
        bits = 0u;
      }
      bits |= 1u << uint(bird & 31);
      kept++;
    }
  }
  if (bits != 0u) keepWord(word, bits);
  return reads + (words - wordsBefore);
}

void main() {
  vec2 assigned = texelFetch(birdOrder, ivec2(gl_FragCoord.xy), 0).rg;
  Flight f = beginFlight(birdTexel(int(assigned.x)));
  int prefixEnd = clamp(scanPrefix >= 0 ? scanPrefix : int(assigned.y), 0, BIRD_COUNT);
  f.reads = findInBirdOrder(f, 0, prefixEnd);
  if (kept < SETTLED && prefixEnd < BIRD_COUNT) {
    int gridReads = gridReady ? findInGrid(f, prefixEnd) : -1;
    f.reads += gridReads >= 0 ? gridReads : findInBirdOrder(f, prefixEnd, BIRD_COUNT);
  }
  actOnFound(f);
  float settlesAt = float(settledAt);
#ifdef NEIGHBOUR_REPORT
  gl_FragColor = vec4(neighbourReport(f), settlesAt);
#else
  gl_FragColor = vec4(finishFlight(f), settlesAt);
#endif
}
