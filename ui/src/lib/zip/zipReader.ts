import { Inflate } from 'fflate';

export interface ZipDirectoryEntry {
  path: string;
  method: number;
  compressedSize: number;
  /** The size the directory states; checked before inflating, while the real size is capped as it grows. */
  uncompressedSize: number;
  localHeaderOffset: number;
}

const END_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_LOCATOR_SIZE = 20;
const ZIP64_EXTRA_ID = 0x0001;
const END_RECORD_SIZE = 22;
const LONGEST_COMMENT = 65535;
// A 16- or 32-bit field at its highest value says the real value stands in a zip64 record.
const IN_ZIP64_16 = 0xffff;
const IN_ZIP64_32 = 0xffffffff;

/** A hostile archive can inflate a few kilobytes into gigabytes; no workbook part needs more than this. */
export const MAX_INFLATED_ENTRY_BYTES = 128 * 1024 * 1024;
// Each push of at most this much compressed input yields at most ~1,032 times as much output,
// so the size check runs long before an oversized entry is held in memory.
const INFLATE_INPUT_STEP = 16 * 1024;
// Stored entries are handed on in pieces of this size, like inflated ones.
const STORED_PIECE = 64 * 1024;

const utf8 = new TextDecoder('utf-8');

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function find_end_record(bytes: Uint8Array, data: DataView): number {
  const lowest = Math.max(0, bytes.length - END_RECORD_SIZE - LONGEST_COMMENT);
  for (let at = bytes.length - END_RECORD_SIZE; at >= lowest; at -= 1) {
    if (data.getUint32(at, true) === END_SIGNATURE) return at;
  }
  return -1;
}

/** A 64-bit field as a number; beyond 2^53 it is only approximate, which is far past every limit anyway. */
function read_uint64(data: DataView, at: number): number {
  return Number(data.getBigUint64(at, true));
}

/**
 * Entry count and directory offset. An archive written with zip64 may leave them at their
 * highest value in the end record and give them in the zip64 end record, which the locator
 * just before the end record points at; without a locator the end record's values stand.
 */
function directory_position(bytes: Uint8Array, data: DataView, end: number): { count: number; offset: number } {
  const count = data.getUint16(end + 10, true);
  const offset = data.getUint32(end + 16, true);
  const locator = end - ZIP64_LOCATOR_SIZE;
  if ((count !== IN_ZIP64_16 && offset !== IN_ZIP64_32) || locator < 0) return { count, offset };
  if (data.getUint32(locator, true) !== ZIP64_LOCATOR_SIGNATURE) return { count, offset };
  const record = read_uint64(data, locator + 8);
  if (record + 56 > bytes.length || data.getUint32(record, true) !== ZIP64_END_SIGNATURE) {
    throw new Error('XLSX ZIP directory is damaged.');
  }
  return {
    count: count === IN_ZIP64_16 ? read_uint64(data, record + 32) : count,
    offset: offset === IN_ZIP64_32 ? read_uint64(data, record + 48) : offset,
  };
}

/**
 * The sizes and offset of a central header, with those left at 0xFFFFFFFF taken from the zip64
 * extra field, which holds them in this order and only those. A field whose zip64 value is
 * missing keeps 0xFFFFFFFF, which the size limits and bounds checks then refuse.
 */
function entry_fields(
  bytes: Uint8Array,
  data: DataView,
  at: number,
  extraStart: number,
  extraLength: number,
): Pick<ZipDirectoryEntry, 'compressedSize' | 'uncompressedSize' | 'localHeaderOffset'> {
  const fields = {
    uncompressedSize: data.getUint32(at + 24, true),
    compressedSize: data.getUint32(at + 20, true),
    localHeaderOffset: data.getUint32(at + 42, true),
  };
  const saturated = (Object.keys(fields) as (keyof typeof fields)[]).filter((key) => fields[key] === IN_ZIP64_32);
  if (saturated.length === 0) return fields;
  const extraEnd = Math.min(bytes.length, extraStart + extraLength);
  for (let block = extraStart; block + 4 <= extraEnd; ) {
    const id = data.getUint16(block, true);
    const size = data.getUint16(block + 2, true);
    const blockEnd = Math.min(extraEnd, block + 4 + size);
    if (id === ZIP64_EXTRA_ID) {
      let value = block + 4;
      for (const key of saturated) {
        if (value + 8 > blockEnd) break;
        fields[key] = read_uint64(data, value);
        value += 8;
      }
      break;
    }
    block += 4 + size;
  }
  return fields;
}

export function read_zip_directory(bytes: Uint8Array): Map<string, ZipDirectoryEntry> {
  const data = view(bytes);
  const end = find_end_record(bytes, data);
  if (end < 0) throw new Error('XLSX file is missing its ZIP directory.');
  const { count, offset } = directory_position(bytes, data, end);
  let at = offset;
  const entries = new Map<string, ZipDirectoryEntry>();
  for (let index = 0; index < count; index += 1) {
    if (at + 46 > bytes.length || data.getUint32(at, true) !== CENTRAL_SIGNATURE) {
      throw new Error('XLSX ZIP directory is damaged.');
    }
    const method = data.getUint16(at + 10, true);
    const nameLength = data.getUint16(at + 28, true);
    const extraLength = data.getUint16(at + 30, true);
    const commentLength = data.getUint16(at + 32, true);
    if (at + 46 + nameLength > bytes.length) throw new Error('XLSX ZIP directory is damaged.');
    const path = utf8.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const fields = entry_fields(bytes, data, at, at + 46 + nameLength, extraLength);
    entries.set(path, { path, method, ...fields });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

export function entry_too_large(path: string): Error {
  return new Error(`XLSX ZIP entry ${path} is too large.`);
}

/**
 * Hands the entry's uncompressed bytes to `consume` piece by piece, in order, so that a reader
 * that works on a stream never holds the whole entry, and answers how many there were. Fails
 * like `read_zip_entry`, and as too large past `limit` bytes (at most 128 MiB).
 */
export function stream_zip_entry(
  bytes: Uint8Array,
  entry: ZipDirectoryEntry,
  consume: (piece: Uint8Array) => void,
  limit = MAX_INFLATED_ENTRY_BYTES,
): number {
  const data = view(bytes);
  const at = entry.localHeaderOffset;
  if (at + 30 > bytes.length || data.getUint32(at, true) !== LOCAL_SIGNATURE) {
    throw new Error(`XLSX ZIP entry ${entry.path} is damaged.`);
  }
  const start = at + 30 + data.getUint16(at + 26, true) + data.getUint16(at + 28, true);
  if (start + entry.compressedSize > bytes.length) throw new Error(`XLSX ZIP entry ${entry.path} is damaged.`);
  const stored = bytes.subarray(start, start + entry.compressedSize);
  const most = Math.min(limit, MAX_INFLATED_ENTRY_BYTES);
  if (entry.uncompressedSize > most) throw entry_too_large(entry.path);
  if (entry.method === 0) {
    if (stored.length > most) throw entry_too_large(entry.path);
    for (let from = 0; from < stored.length; from += STORED_PIECE) consume(stored.subarray(from, from + STORED_PIECE));
    return stored.length;
  }
  if (entry.method !== 8) throw new Error(`XLSX ZIP compression method ${entry.method} is not supported.`);
  let total = 0;
  const inflater = new Inflate((chunk) => {
    total += chunk.length;
    if (total > most) throw entry_too_large(entry.path);
    consume(chunk);
  });
  if (stored.length === 0) inflater.push(stored, true);
  for (let from = 0; from < stored.length; from += INFLATE_INPUT_STEP) {
    const next = Math.min(stored.length, from + INFLATE_INPUT_STEP);
    inflater.push(stored.subarray(from, next), next === stored.length);
  }
  return total;
}

export function read_zip_entry(bytes: Uint8Array, entry: ZipDirectoryEntry): Uint8Array {
  const chunks: Uint8Array[] = [];
  let total = 0;
  stream_zip_entry(bytes, entry, (chunk) => {
    chunks.push(chunk);
    total += chunk.length;
  });
  const out = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}
