// Velocity pass: the flock's steering, one bird per fragment. The samplers PositionTexture and
// VeloctiyTexture are declared by the compute helper and hold the state before this step.
// Arithmetic stays at the default high precision: positions of hundreds of units and the hash
// below lose their meaning at half precision.

uniform float del_change;
uniform vec3 predator;
uniform vec3 roamingCenter;
uniform vec3 windForce;
uniform float time;
uniform vec3 thermalCenter1;
uniform vec3 thermalCenter2;

const float PI = 3.14159;
const float PI_2 = PI * 2.0;

const float seperation_distance = 8.0;
const float alignment_distance = 48.0;
const float cohesion_distance = 32.0;
const float zoneRadius = seperation_distance + alignment_distance + cohesion_distance;
const float zoneRadiusSquared = zoneRadius * zoneRadius;
// Band limits, compared with a ratio of squared distances.
const float separationThresh = seperation_distance / zoneRadius;
const float alignmentThresh = (seperation_distance + alignment_distance) / zoneRadius;

const float SPEED_LIMIT = 10.0;
const int MAX_NEIGHBORS = 16;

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

void main() {
  vec2 uv = gl_FragCoord.xy / resolution.xy;
  float dt = del_change;

  // Per-bird character, fixed by the texel.
  float randBase = rand(uv);
  float randOffset1 = rand(uv + vec2(1.0, 0.0));
  float randOffset2 = rand(uv + vec2(0.0, 1.0));
  float sepFuzz = 1.0 + (randBase * 0.125 - 0.0625);
  float alignFuzz = 1.0 + (randOffset1 * 0.125 - 0.0625);
  float cohFuzz = 1.0 + (randOffset2 * 0.125 - 0.0625);
  float individual_speed_limit = SPEED_LIMIT * (0.75 + randBase * 0.75);

  vec3 selfPosition = texture2D(PositionTexture, uv).xyz;
  vec3 selfVelocity = texture2D(VeloctiyTexture, uv).xyz;
  vec3 velocity = selfVelocity;
  vec3 forwardDir = directionOf(selfVelocity);

  // Same pull toward the roaming centre at every distance.
  velocity -= directionOf(selfPosition - roamingCenter) * dt * 7.5;

  // Flight from the predator; the push ends abruptly at 125 units.
  vec3 fromPredator = selfPosition - predator;
  float predatorDistSq = dot(fromPredator, fromPredator);
  if (predatorDistSq < 125.0 * 125.0 && predatorDistSq > 0.0) {
    float predatorDist = sqrt(predatorDistSq);
    velocity += (fromPredator / predatorDist) * (1.0 - predatorDist / 200.0) * 150.0 * dt;
  }

  // Neighbours in index order; the first 16 that qualify act, the seventeenth ends the scan.
  int count = 0;
  float altitudeSum = 0.0;
  float altitudeCount = 0.0;
  bool scanDone = false;
  for (float y = 0.0; y < resolution.y; y++) {
    for (float x = 0.0; x < resolution.x; x++) {
      vec2 ref = vec2(x + 0.6, y + 0.6) / resolution.xy;
      vec3 birdPosition = texture2D(PositionTexture, ref).xyz;
      vec3 dir = birdPosition - selfPosition;
      float distSquared = dot(dir, dir);
      if (distSquared < 0.0001) continue;
      if (distSquared > zoneRadiusSquared) continue;
      vec3 toNeighbor = dir / sqrt(distSquared);
      // Behind the heading: outside the cone of sight.
      if (dot(forwardDir, toNeighbor) < -0.7) continue;
      count++;
      if (count > MAX_NEIGHBORS) {
        scanDone = true;
        break;
      }
      float percent = distSquared / zoneRadiusSquared;
      if (percent < separationThresh) {
        velocity -= toNeighbor * (separationThresh / percent - 1.0) * dt * sepFuzz;
      } else if (percent < alignmentThresh) {
        float adjustedPercent = (percent - separationThresh) / (alignmentThresh - separationThresh);
        vec3 birdVelocity = texture2D(VeloctiyTexture, ref).xyz;
        float f = 0.5 - cos(adjustedPercent * PI_2) * 0.5 + 0.5;
        velocity += directionOf(birdVelocity) * f * dt * alignFuzz;
        altitudeSum += birdPosition.y;
        altitudeCount += 1.0;
      } else {
        float adjustedPercent = (percent - alignmentThresh) / (1.0 - alignmentThresh);
        float f = 0.5 - (cos(adjustedPercent * PI_2) * -0.5 + 0.5);
        velocity += toNeighbor * f * dt * cohFuzz;
      }
    }
    if (scanDone) break;
  }

  // Match the altitude of the neighbours flown with.
  if (altitudeCount > 0.0) {
    float meanAltitude = altitudeSum / altitudeCount;
    velocity.y += clamp((meanAltitude - selfPosition.y) * 0.02 * dt, -1.0, 1.0);
  }

  velocity += windForce * dt;

  // Bank into the turn between the old heading and the new direction.
  vec3 bankAxis = cross(forwardDir, directionOf(velocity));
  float bankAmount = length(bankAxis);
  if (bankAmount > 0.01) {
    velocity += bankAxis * bankAmount * 0.15 * dt;
  }

  // Keep a little of the old velocity.
  velocity = mix(velocity, selfVelocity, (1.0 - 0.95) * dt * 0.5);

  velocity += thermal(selfPosition, thermalCenter1, 80.0, 2.0, dt);
  velocity += thermal(selfPosition, thermalCenter2, 60.0, 1.5, dt);

  vec3 noisePoint = selfPosition * 0.01 + time * 0.1;
  velocity += organicNoise(noisePoint) * 1.2 * dt;

  if (dot(velocity, velocity) > individual_speed_limit * individual_speed_limit) {
    velocity = normalize(velocity) * individual_speed_limit;
  }

  gl_FragColor = vec4(velocity, 1.0);
}
