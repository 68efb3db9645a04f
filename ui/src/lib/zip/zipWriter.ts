import { crc32 } from './crc32';

export interface ZipEntryToWrite {
  name: string;
  data: string | Uint8Array;
}

/** The header fields that differ between the archives this page writes. */
export interface ZipStamp {
  flags: number;
  dosTime: number;
  dosDate: number;
}

const MAX_ENTRIES = 65535;
// Sizes and offsets are 32-bit fields without ZIP64; 0xFFFFFFFF itself marks ZIP64 to readers.
const MAX_FIELD = 0xffffffff;
const LOCAL_HEADER_SIZE = 30;
const CENTRAL_HEADER_SIZE = 46;
const END_RECORD_SIZE = 22;
const UTF8_NAMES = 0x0800;

const utf8 = new TextEncoder();

export function dos_time(time: Date): number {
  return (time.getHours() << 11) | (time.getMinutes() << 5) | Math.floor(time.getSeconds() / 2);
}

export function dos_date(time: Date): number {
  return ((Math.max(1980, time.getFullYear()) - 1980) << 9) | ((time.getMonth() + 1) << 5) | time.getDate();
}

function clean_entry_name(name: string): string {
  const cleaned = name.replace(/\\/g, '/').replace(/^\/+/, '');
  if (cleaned === '' || cleaned.includes('../')) throw new Error('ZIP entry name is invalid.');
  return cleaned;
}

interface PreparedEntry {
  name: Uint8Array;
  data: Uint8Array;
  offset: number;
}

/** Packs the entries, in order, as stored (uncompressed) members of one archive. */
export function encode_zip(entries: readonly ZipEntryToWrite[], stamp: ZipStamp): Uint8Array {
  if (entries.length > MAX_ENTRIES) throw new Error('ZIP export contains too many files.');
  const prepared: PreparedEntry[] = [];
  let offset = 0;
  let centralSize = 0;
  for (const entry of entries) {
    const name = utf8.encode(clean_entry_name(entry.name));
    const data = typeof entry.data === 'string' ? utf8.encode(entry.data) : entry.data;
    if (data.length >= MAX_FIELD || offset >= MAX_FIELD) throw new Error('ZIP export is too large.');
    prepared.push({ name, data, offset });
    offset += LOCAL_HEADER_SIZE + name.length + data.length;
    centralSize += CENTRAL_HEADER_SIZE + name.length;
  }
  if (offset >= MAX_FIELD || centralSize >= MAX_FIELD || offset + centralSize + END_RECORD_SIZE > MAX_FIELD) {
    throw new Error('ZIP export is too large.');
  }

  const out = new Uint8Array(offset + centralSize + END_RECORD_SIZE);
  const view = new DataView(out.buffer);
  const crcs: number[] = [];
  for (const entry of prepared) {
    const crc = crc32(entry.data);
    crcs.push(crc);
    let at = entry.offset;
    view.setUint32(at, 0x04034b50, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, stamp.flags, true);
    view.setUint16(at + 8, 0, true);
    view.setUint16(at + 10, stamp.dosTime, true);
    view.setUint16(at + 12, stamp.dosDate, true);
    view.setUint32(at + 14, crc, true);
    view.setUint32(at + 18, entry.data.length, true);
    view.setUint32(at + 22, entry.data.length, true);
    view.setUint16(at + 26, entry.name.length, true);
    view.setUint16(at + 28, 0, true);
    at += LOCAL_HEADER_SIZE;
    out.set(entry.name, at);
    out.set(entry.data, at + entry.name.length);
  }

  let at = offset;
  prepared.forEach((entry, index) => {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 8, stamp.flags, true);
    view.setUint16(at + 10, 0, true);
    view.setUint16(at + 12, stamp.dosTime, true);
    view.setUint16(at + 14, stamp.dosDate, true);
    view.setUint32(at + 16, crcs[index]!, true);
    view.setUint32(at + 20, entry.data.length, true);
    view.setUint32(at + 24, entry.data.length, true);
    view.setUint16(at + 28, entry.name.length, true);
    // Extra and comment lengths, disk number, internal and external attributes stay 0.
    view.setUint32(at + 42, entry.offset, true);
    out.set(entry.name, at + CENTRAL_HEADER_SIZE);
    at += CENTRAL_HEADER_SIZE + entry.name.length;
  });

  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, prepared.length, true);
  view.setUint16(at + 10, prepared.length, true);
  view.setUint32(at + 12, centralSize, true);
  view.setUint32(at + 16, offset, true);
  return out;
}

export function write_zip(entries: readonly ZipEntryToWrite[], time: Date = new Date()): Uint8Array {
  return encode_zip(entries, { flags: UTF8_NAMES, dosTime: dos_time(time), dosDate: dos_date(time) });
}
