// Archives as a zip64 writer leaves them, made from what the page's own ZIP writer wrote: the
// local headers and data stay, the central directory and end records are written anew.

const CENTRAL_HEADER = 46;
const END_RECORD = 22;
const ZIP64_EXTRA = 4 + 3 * 8;
const SATURATED_32 = 0xffffffff;

export interface Zip64Options {
  /** Also leave the entry count and directory offset to a zip64 end record. */
  endRecord?: boolean;
  /** The uncompressed size the zip64 extra field states, in place of the real one. */
  statedSize?: bigint;
  /** Leave the zip64 extra field out, so the saturated fields have nothing behind them. */
  withoutExtra?: boolean;
}

/**
 * Every entry's sizes and local header offset become 0xFFFFFFFF in the central directory, with
 * the real values in a zip64 extra field. The archive must come from `write_zip` (no extra
 * fields or comments of its own).
 */
export function as_zip64(archive: Uint8Array, options: Zip64Options = {}): Uint8Array {
  const data = new DataView(archive.buffer, archive.byteOffset, archive.byteLength);
  const end = archive.length - END_RECORD;
  const count = data.getUint16(end + 10, true);
  const directory = data.getUint32(end + 16, true);
  const headers: Uint8Array[] = [];
  for (let index = 0, at = directory; index < count; index += 1) {
    const nameLength = data.getUint16(at + 28, true);
    const extraLength = options.withoutExtra ? 0 : ZIP64_EXTRA;
    const header = new Uint8Array(CENTRAL_HEADER + nameLength + extraLength);
    header.set(archive.subarray(at, at + CENTRAL_HEADER + nameLength));
    const out = new DataView(header.buffer);
    out.setUint16(6, 45, true); // version needed for zip64
    out.setUint32(20, SATURATED_32, true);
    out.setUint32(24, SATURATED_32, true);
    out.setUint16(30, extraLength, true);
    out.setUint32(42, SATURATED_32, true);
    if (!options.withoutExtra) {
      const extra = CENTRAL_HEADER + nameLength;
      out.setUint16(extra, 0x0001, true);
      out.setUint16(extra + 2, 3 * 8, true);
      out.setBigUint64(extra + 4, options.statedSize ?? BigInt(data.getUint32(at + 24, true)), true);
      out.setBigUint64(extra + 12, BigInt(data.getUint32(at + 20, true)), true);
      out.setBigUint64(extra + 20, BigInt(data.getUint32(at + 42, true)), true);
    }
    headers.push(header);
    at += CENTRAL_HEADER + nameLength;
  }
  const directorySize = headers.reduce((sum, header) => sum + header.length, 0);
  const tail = options.endRecord ? 56 + 20 + END_RECORD : END_RECORD;
  const out = new Uint8Array(directory + directorySize + tail);
  out.set(archive.subarray(0, directory));
  let at = directory;
  for (const header of headers) {
    out.set(header, at);
    at += header.length;
  }
  const view = new DataView(out.buffer);
  if (options.endRecord) {
    const record = at;
    view.setUint32(record, 0x06064b50, true);
    view.setBigUint64(record + 4, 44n, true); // size of the record after this field
    view.setUint16(record + 12, 45, true);
    view.setUint16(record + 14, 45, true);
    view.setBigUint64(record + 24, BigInt(count), true);
    view.setBigUint64(record + 32, BigInt(count), true);
    view.setBigUint64(record + 40, BigInt(directorySize), true);
    view.setBigUint64(record + 48, BigInt(directory), true);
    const locator = record + 56;
    view.setUint32(locator, 0x07064b50, true);
    view.setBigUint64(locator + 8, BigInt(record), true);
    view.setUint32(locator + 16, 1, true); // total number of disks
    at = locator + 20;
  }
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, options.endRecord ? 0xffff : count, true);
  view.setUint16(at + 10, options.endRecord ? 0xffff : count, true);
  view.setUint32(at + 12, options.endRecord ? SATURATED_32 : directorySize, true);
  view.setUint32(at + 16, options.endRecord ? SATURATED_32 : directory, true);
  return out;
}
