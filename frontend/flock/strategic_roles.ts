// The strategic-roles overlay: the role texture the bird shader reads, and its refresh from the
// flock's state read back from the GPU. A refresh asks the state read-back for a fresh copy and
// scores the birds when it arrives, a frame or two later, so the frame loop never waits for the
// GPU; the first pass, a switch to on and a failing read-back read synchronously instead.
import {
  ClampToEdgeWrapping,
  DataTexture,
  NearestFilter,
  NoColorSpace,
  RGBAFormat,
  UnsignedByteType,
  Vector3,
  type IUniform,
} from 'three';
import { ROLE_REFRESH_DISTANCE, ROLE_REFRESH_FRAMES, TEXTURE_WIDTH } from './constants';
import { RoleChooser, assignFallbackRoles, clearRoleChannels, isAllZero } from './role_assignment';
import type { StateReadback } from './state_readback';

const ROLE_BYTES = TEXTURE_WIDTH * TEXTURE_WIDTH * 4;

// What the roles need from the flock view.
export interface RoleHost {
  readonly state: StateReadback;
  roamingCenter(): Vector3;
  // The view clock in milliseconds.
  now(): number;
}

export class StrategicRoles {
  rolesEnabled = true;
  roleTexture: DataTexture | null = null;
  roleData: Uint8Array | null = null;
  // The state read-back's generation when a refresh asked it for a copy; null when none waits.
  awaitedAfter: number | null = null;
  framesSinceRoleRefresh = 0;
  readonly lastRoleRefreshCenter = new Vector3(0, 0, 0);
  private readonly chooser = new RoleChooser();

  constructor(private readonly host: RoleHost) {}

  // Before the texture exists this only records the switch.
  setStrategicRolesEnabled(enabled: boolean): void {
    this.rolesEnabled = enabled;
    if (!this.roleTexture) return;
    if (enabled) this.refreshRolesSync();
    else this.clearRoles();
  }

  createRoleTexture(birdUniforms: Record<string, IUniform> | null): void {
    this.roleData = new Uint8Array(ROLE_BYTES);
    // One texel per bird, read as stored: no filtering, wrapping, mipmaps, flip or colour space.
    const texture = Object.assign(new DataTexture(this.roleData, TEXTURE_WIDTH, TEXTURE_WIDTH, RGBAFormat, UnsignedByteType), {
      minFilter: NearestFilter,
      magFilter: NearestFilter,
      wrapS: ClampToEdgeWrapping,
      wrapT: ClampToEdgeWrapping,
      generateMipmaps: false,
      flipY: false,
      colorSpace: NoColorSpace,
    });
    this.roleTexture = texture;
    clearRoleChannels(this.roleData, 255);
    texture.needsUpdate = true;
    const strategic = birdUniforms?.['StrategicTexture'];
    if (strategic) strategic.value = texture;
  }

  // The last action of every frame step, after the state read-back's own update.
  updateStrategicRoles(): void {
    if (!this.rolesEnabled) {
      this.awaitedAfter = null;
      this.clearRoles();
      return;
    }
    // No counting while a copy is awaited.
    if (this.awaitedAfter !== null) {
      const state = this.host.state;
      if (state.generation !== this.awaitedAfter) {
        this.awaitedAfter = null;
        this.assignFromState('State read-back data appears invalid, using fallback');
      } else if (state.failing) {
        this.awaitedAfter = null;
        this.refreshRolesSync();
      }
      return;
    }

    const center = this.host.roamingCenter();
    const travelled = center.distanceTo(this.lastRoleRefreshCenter);
    this.framesSinceRoleRefresh++;
    if (this.framesSinceRoleRefresh >= ROLE_REFRESH_FRAMES || travelled > ROLE_REFRESH_DISTANCE) {
      this.framesSinceRoleRefresh = 0;
      this.lastRoleRefreshCenter.copy(center);
      // A read that arrives while asking is older than this frame: the roles wait for the next.
      if (this.host.state.request(this.host.now())) this.awaitedAfter = this.host.state.generation;
      else this.refreshRolesSync();
    }
  }

  // The first pass, the pass on switching the roles on, and the fallback: waits for the GPU.
  refreshRolesSync(): void {
    if (!this.rolesEnabled) {
      this.clearRoles();
      return;
    }
    try {
      try {
        this.host.state.readNow(this.host.now());
      } catch (error) {
        console.warn('Failed to read GPU data, using fallback:', error);
        this.assignFallbackRoles();
        return;
      }
      this.assignFromState('GPU data appears invalid, using fallback');
    } catch (error) {
      console.warn('Failed to update strategic birds, using fallback assignment:', error);
      this.assignFallbackRoles();
    }
  }

  // Scores the birds of the state copy against the roaming centre as it is now; alpha stays as
  // it was. A copy of zeros is no state: the fallback pattern then, with `invalidText` logged.
  private assignFromState(invalidText: string): void {
    if (!this.roleData) return;
    const { positions, velocities } = this.host.state;
    if (isAllZero(positions) || isAllZero(velocities)) {
      console.warn(invalidText);
      this.assignFallbackRoles();
      return;
    }
    clearRoleChannels(this.roleData);
    this.chooser.choose(positions, velocities, this.host.roamingCenter(), this.roleData);
    this.flagUpload();
  }

  assignFallbackRoles(): void {
    if (!this.roleData) return;
    assignFallbackRoles(this.roleData);
    this.flagUpload();
  }

  clearRoles(): void {
    if (!this.roleData) return;
    clearRoleChannels(this.roleData, 1);
    this.flagUpload();
  }

  private flagUpload(): void {
    if (this.roleTexture) this.roleTexture.needsUpdate = true;
  }

  disposeRoleTexture(): void {
    this.roleTexture?.dispose();
    this.roleTexture = null;
    this.roleData = null;
    this.awaitedAfter = null;
  }
}
