// One bird's velocity step: the flock's steering. Both velocity programs (one fragment per bird
// in bird order, and the scheduled one that computes birds in an order grouping similar costs)
// are built on this one chunk, so every bird gets the same bits from either. The including
// program declares the samplers PositionTexture and VeloctiyTexture (the state before this step)
// and the definitions `resolution`, SEPARATION_DISTANCE, ALIGNMENT_DISTANCE and
// COHESION_DISTANCE (the zone's bands, set where the program is built). Arithmetic stays at the default high precision: positions of
// hundreds of units and the hash below lose their meaning at half precision.

uniform float del_change;
uniform vec3 predator;
uniform vec3 roamingCenter;
uniform vec3 windForce;
uniform float time;
uniform vec3 thermalCenter1;
uniform vec3 thermalCenter2;

const float PI = 3.14159;
const float PI_2 = PI * 2.0;

const float seperation_distance = SEPARATION_DISTANCE;
const float alignment_distance = ALIGNMENT_DISTANCE;
const float cohesion_distance = COHESION_DISTANCE;
const float zoneRadius = seperation_distance + alignment_distance + cohesion_distance;
const float zoneRadiusSquared = zoneRadius * zoneRadius;
// Band limits, compared with a ratio of squared distances.
const float separationThresh = seperation_distance / zoneRadius;
const float alignmentThresh = (seperation_distance + alignment_distance) / zoneRadius;

const float SPEED_LIMIT = 10.0;
const int MAX_NEIGHBORS = 16;

const int FLOCK_WIDTH = int(resolution.x);
const int BIRD_COUNT = FLOCK_WIDTH * int(resolution.y);

// FLOCK_WIDTH is a power of two.
ivec2 birdTexel(int bird) {
  return ivec2(bird & (FLOCK_WIDTH - 1), bird / FLOCK_WIDTH);
}

// Where the searches read another bird's position: PositionTexture, unless the including
// program defines where else it holds the same values.
#ifndef NEIGHBOUR_POSITION
#define NEIGHBOUR_POSITION(bird) texelFetch(PositionTexture, birdTexel(bird), 0).xyz
#define NEIGHBOUR_ALTITUDE(bird) texelFetch(PositionTexture, birdTexel(bird), 0).y
#endif

// A zero-length vector has no direction: it contributes nothing instead of NaN, which would
// otherwise spread through every neighbour scan that reads the bird.
vec3 directionOf(vec3 v) {
  float len = length(v);
  return len > 0.0 ? v / len : vec3(0.0);
}

float rand(vec2 co) {
  return fract(sin(co.x * 12.9898 + co.y * 78.233) * 43758.5453);
}

vec3 organicNoise(vec3 p) {
  return vec3(
    sin(p.x * 2.0 + p.y * 3.1 + p.z * 1.7) * 0.5 + sin(p.z * 4.1 + p.x * 6.3) * 0.25,
    sin(p.y * 2.1 + p.z * 2.9 + p.x * 1.3) * 0.5 + sin(p.x * 5.2 + p.y * 4.7) * 0.25,
    sin(p.z * 1.9 + p.x * 3.3 + p.y * 1.5) * 0.5 + sin(p.y * 3.8 + p.z * 5.9) * 0.25);
}

// Rising air: lift that fades toward the rim, and a horizontal push around the centre.
vec3 thermal(vec3 selfPosition, vec3 center, float radius, float strength, float dt) {
  vec3 offset = selfPosition - center;
  float dist = length(offset);
  if (dist >= radius) return vec3(0.0);
  float lift = (1.0 - dist / radius) * strength;
  vec3 spiralForce = cross(directionOf(offset), vec3(0.0, 1.0, 0.0)) * lift * 0.2;
  return vec3(0.0, lift * dt, 0.0) + spiralForce * dt;
}

// One bird in flight: what it read of itself, its character, and the velocity so far.
struct Flight {
  vec3 selfPosition;
  vec3 selfVelocity;
  vec3 forwardDir;
  vec3 velocity;
  float dt;
  float sepFuzz;
  float alignFuzz;
  float cohFuzz;
  float speedLimit;
  // Qualifying neighbours counted; the seventeenth ends the scan (done).
  int count;
  bool done;
  float altitudeSum;
  float altitudeCount;
  // The last neighbour that acted (-1: none), and the texels read: what the scan cost.
  int lastActing;
  int reads;
};

// Qualifying neighbours in ascending index: the 16 that act and a seventeenth, which ends the
// scan. They are found first and act afterwards, so the search loops stay small: software GL
// runs every branch of a loop body for all lanes of a vector. They are kept as words of 32 birds
// (the word's number and its bits), one entry per word that holds any: a store at a varying
// index is by far the dearest thing a search does on software GL, and a search in bird order
// makes one per word instead of one per neighbour. Globals, written in place: an array passed
// in and out of a function is copied at every call.
const int SETTLED = MAX_NEIGHBORS + 1;
int foundWord[SETTLED];
uint foundBits[SETTLED];
int words;
// Qualifying neighbours found so far, and one past the seventeenth once the neighbours have
// acted and met it (BIRD_COUNT until then).
int kept;
int settledAt;

// Adds a word of neighbours found; each holds at least one, so SETTLED words always suffice.
void keepWord(int word, uint bits) {
  foundWord[words] = word;
  foundBits[words] = bits;
  words++;
}

// The lowest set bit's index: the exponent of a power of two, exact in a float.
int lowestBit(uint bits) {
  return int(floatBitsToUint(float(bits & (0u - bits))) >> 23) - 127;
}

// Reads the bird at `texel`, gives it its character and applies the pulls that come before
// the neighbours: the roaming centre and the predator.
Flight beginFlight(ivec2 texel) {
  Flight f;
  // The texel centre: gl_FragCoord.xy / resolution in the plain pass, to the bit.
  vec2 uv = (vec2(texel) + 0.5) / resolution.xy;
  f.dt = del_change;

  // Per-bird character, fixed by the texel.
  float randBase = rand(uv);
  float randOffset1 = rand(uv + vec2(1.0, 0.0));
  float randOffset2 = rand(uv + vec2(0.0, 1.0));
  f.sepFuzz = 1.0 + (randBase * 0.125 - 0.0625);
  f.alignFuzz = 1.0 + (randOffset1 * 0.125 - 0.0625);
  f.cohFuzz = 1.0 + (randOffset2 * 0.125 - 0.0625);
  f.speedLimit = SPEED_LIMIT * (0.75 + randBase * 0.75);

  f.selfPosition = texelFetch(PositionTexture, texel, 0).xyz;
  f.selfVelocity = texelFetch(VeloctiyTexture, texel, 0).xyz;
  f.velocity = f.selfVelocity;
  f.forwardDir = directionOf(f.selfVelocity);
  f.count = 0;
  f.done = false;
  f.altitudeSum = 0.0;
  f.altitudeCount = 0.0;
  f.lastActing = -1;
  f.reads = 0;
  kept = 0;
  words = 0;
  settledAt = BIRD_COUNT;

  // Same pull toward the roaming centre at every distance.
  f.velocity -= directionOf(f.selfPosition - roamingCenter) * f.dt * 7.5;

  // Flight from the predator; the push ends abruptly at 125 units.
  vec3 fromPredator = f.selfPosition - predator;
  float predatorDistSq = dot(fromPredator, fromPredator);
  if (predatorDistSq < 125.0 * 125.0 && predatorDistSq > 0.0) {
    float predatorDist = sqrt(predatorDistSq);
    f.velocity += (fromPredator / predatorDist) * (1.0 - predatorDist / 200.0) * 150.0 * f.dt;
  }
  return f;
}

// Whether a bird at `birdPosition` counts as a neighbour: not at the same point, within the
// zone and not behind the heading. Gives the unit vector toward it and the squared distance.
bool qualifies(Flight f, vec3 birdPosition, out vec3 toNeighbor, out float distSquared) {
  vec3 dir = birdPosition - f.selfPosition;
  distSquared = dot(dir, dir);
  toNeighbor = vec3(0.0);
  if (distSquared < 0.0001) return false;
  if (distSquared > zoneRadiusSquared) return false;
  toNeighbor = dir / sqrt(distSquared);
  // Behind the heading: outside the cone of sight.
  if (dot(f.forwardDir, toNeighbor) < -0.7) return false;
  return true;
}

// Counts a qualifying neighbour and lets it act by its band. False for the seventeenth, which
// has no effect and ends the scan: the first 16 in bird order act, not the nearest 16.
bool countAndAct(inout Flight f, int bird, vec3 birdPosition, vec3 toNeighbor, float distSquared) {
  f.count++;
  if (f.count > MAX_NEIGHBORS) {
    f.done = true;
    return false;
  }
  f.lastActing = bird;
  float percent = distSquared / zoneRadiusSquared;
  // One cosine for either band: on software GL every lane of a vector runs both branches.
  bool aligning = percent < alignmentThresh;
  float adjustedPercent = aligning ? (percent - separationThresh) / (alignmentThresh - separationThresh)
                                   : (percent - alignmentThresh) / (1.0 - alignmentThresh);
  float wave = cos(adjustedPercent * PI_2);
  if (percent < separationThresh) {
    f.velocity -= toNeighbor * (separationThresh / percent - 1.0) * f.dt * f.sepFuzz;
  } else if (aligning) {
    vec3 birdVelocity = texelFetch(VeloctiyTexture, birdTexel(bird), 0).xyz;
    float w = 0.5 - wave * 0.5 + 0.5;
    f.velocity += directionOf(birdVelocity) * w * f.dt * f.alignFuzz;
    f.altitudeSum += birdPosition.y;
    f.altitudeCount += 1.0;
  } else {
    float w = 0.5 - (wave * -0.5 + 0.5);
    f.velocity += toNeighbor * w * f.dt * f.cohFuzz;
  }
  return true;
}

// The search in bird order over birds first to end - 1, the bird itself included, until the
// scan is settled. Gives the texels read: up to one past the seventeenth qualifying neighbour.
// A word of 32 birds at a time, in two looks. Software GL reads a bird's position at a varying
// index lane by lane, one component after the other; the first look reads only the altitude of
// every bird in the word and leaves out those more than the zone's radius above or below,
// which the full test would turn away too (their squared distance alone exceeds the zone's).
// The flock flies in a layer, so that leaves out most birds. The second look tests the others
// in full, in ascending index.
int findInBirdOrder(Flight f, int first, int end) {
  int bird = first;
  while (bird < end && kept < SETTLED) {
    int wordEnd = min(end, (bird | 31) + 1);
    uint nearInAltitude = 0u;
    for (int b = bird; b < wordEnd; b++) {
      float rise = NEIGHBOUR_ALTITUDE(b) - f.selfPosition.y;
      // Written so that NaN stays in.
      if (!(abs(rise) > zoneRadius)) nearInAltitude |= 1u << uint(b & 31);
    }
    uint bits = 0u;
    int settled = wordEnd;
    int base = bird & ~31;
    while (nearInAltitude != 0u && kept < SETTLED) {
      int b = base + lowestBit(nearInAltitude);
      nearInAltitude &= nearInAltitude - 1u;
      vec3 toNeighbor;
      float distSquared;
      if (qualifies(f, NEIGHBOUR_POSITION(b), toNeighbor, distSquared)) {
        bits |= 1u << uint(b & 31);
        kept++;
        if (kept == SETTLED) settled = b + 1;
      }
    }
    if (bits != 0u) keepWord(base >> 5, bits);
    bird = settled;
  }
  return bird - first;
}

// The neighbours found act in ascending index; the seventeenth only ends the scan. A word may
// hold more than the scan needed: they never act. One flat loop, a neighbour per turn: a loop per
// word would run every lane of a vector through the largest word of each, as often as the lane
// with the most words has words.
void actOnFound(inout Flight f) {
  int w = 0;
  int base = 0;
  uint bits = 0u;
  for (int n = 0; n < SETTLED; n++) {
    // Every word kept holds a neighbour.
    if (bits == 0u) {
      if (w >= words) break;
      bits = foundBits[w];
      base = foundWord[w] * 32;
      w++;
    }
    int bird = base + lowestBit(bits);
    bits &= bits - 1u;
    vec3 birdPosition = NEIGHBOUR_POSITION(bird);
    vec3 toNeighbor;
    float distSquared;
    qualifies(f, birdPosition, toNeighbor, distSquared);
    if (!countAndAct(f, bird, birdPosition, toNeighbor, distSquared)) {
      settledAt = bird + 1;
      return;
    }
  }
}

// Everything after the neighbours, up to the speed limit: the new velocity.
vec3 finishFlight(Flight f) {
  vec3 velocity = f.velocity;
  float dt = f.dt;

  // Match the altitude of the neighbours flown with.
  if (f.altitudeCount > 0.0) {
    float meanAltitude = f.altitudeSum / f.altitudeCount;
    velocity.y += clamp((meanAltitude - f.selfPosition.y) * 0.02 * dt, -1.0, 1.0);
  }

  velocity += windForce * dt;

  // Bank into the turn between the old heading and the new direction.
  vec3 bankAxis = cross(f.forwardDir, directionOf(velocity));
  float bankAmount = length(bankAxis);
  if (bankAmount > 0.01) {
    velocity += bankAxis * bankAmount * 0.15 * dt;
  }

  // Keep a little of the old velocity.
  velocity = mix(velocity, f.selfVelocity, (1.0 - 0.95) * dt * 0.5);

  velocity += thermal(f.selfPosition, thermalCenter1, 80.0, 2.0, dt);
  velocity += thermal(f.selfPosition, thermalCenter2, 60.0, 1.5, dt);

  vec3 noisePoint = f.selfPosition * 0.01 + time * 0.1;
  velocity += organicNoise(noisePoint) * 1.2 * dt;

  if (dot(velocity, velocity) > f.speedLimit * f.speedLimit) {
    velocity = normalize(velocity) * f.speedLimit;
  }
  return velocity;
}

// What a debugging read-out shows of the scan: neighbours counted, the last that acted, and
// the texels read.
vec3 neighbourReport(Flight f) {
  return vec3(float(f.count), float(f.lastActing), float(f.reads));
}
