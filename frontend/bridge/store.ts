import { invoke } from './invoke';

// A key-value store kept by the host in a JSON file of the application's data folder.
export class Store {
  private constructor(
    readonly rid: number,
    readonly path: string,
  ) {}

  // Opens (or joins) the store of `path`; every window that loads the same file shares it.
  static async load(path: string): Promise<Store> {
    const rid = await invoke<number>('plugin:store|load', { path });
    return new Store(rid, path);
  }

  // The value under `key`, or undefined when the key is absent.
  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  async has(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|has', { rid: this.rid, key });
  }

  async delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { rid: this.rid, key });
  }

  async clear(): Promise<void> {
    await invoke('plugin:store|clear', { rid: this.rid });
  }

  async reset(): Promise<void> {
    await invoke('plugin:store|reset', { rid: this.rid });
  }

  async keys(): Promise<string[]> {
    return invoke<string[]>('plugin:store|keys', { rid: this.rid });
  }

  async values<T>(): Promise<T[]> {
    return invoke<T[]>('plugin:store|values', { rid: this.rid });
  }

  async entries<T>(): Promise<[string, T][]> {
    return invoke<[string, T][]>('plugin:store|entries', { rid: this.rid });
  }

  async length(): Promise<number> {
    return invoke<number>('plugin:store|length', { rid: this.rid });
  }

  async reload(): Promise<void> {
    await invoke('plugin:store|reload', { rid: this.rid });
  }

  // Writes the file now.
  async save(): Promise<void> {
    await invoke('plugin:store|save', { rid: this.rid });
  }
}
