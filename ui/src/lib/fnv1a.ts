// 32-bit FNV-1a over UTF-16 code units, so page and exports agree on ids and layer tokens.
export function fnv1a_hex(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}
