import { deflateSync } from 'fflate';
import { describe, expect, test } from 'vitest';
import { crc32 } from '../../src/lib/zip/crc32';
import { MAX_INFLATED_ENTRY_BYTES, read_zip_directory, read_zip_entry } from '../../src/lib/zip/zipReader';
import { write_zip } from '../../src/lib/zip/zipWriter';
import { describe_with_python } from '../helpers/python';
import { as_zip64 } from '../helpers/zip64';

const utf8 = new TextEncoder();
const WRITE_TIME = new Date(2024, 5, 17, 14, 35, 27); // local time: 17 June 2024 14:35:27

function read_all(bytes: Uint8Array): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [path, entry] of read_zip_directory(bytes)) {
    out[path] = Buffer.from(read_zip_entry(bytes, entry)).toString('hex');
  }
  return out;
}

/**
 * A raw DEFLATE stream of `length` zero bytes, written directly in fixed Huffman codes (one literal,
 * then copies of 258 bytes at distance 1), so a huge entry costs almost nothing to make.
 */
function zeros_stream(length: number): Uint8Array {
  const out: number[] = [];
  let buffer = 0;
  let bits = 0;
  const put = (value: number, count: number) => {
    buffer |= value << bits;
    bits += count;
    while (bits >= 8) {
      out.push(buffer & 0xff);
      buffer >>>= 8;
      bits -= 8;
    }
  };
  // Huffman codes are sent from their most significant bit.
  const code = (value: number, count: number) => {
    for (let bit = count - 1; bit >= 0; bit -= 1) put((value >> bit) & 1, 1);
  };
  put(1, 1); // final block
  put(1, 2); // fixed Huffman codes
  code(0b00110000, 8); // literal 0
  for (let written = 1; written + 258 <= length; written += 258) {
    code(0b11000101, 8); // length 258
    code(0, 5); // distance 1
  }
  code(0, 7); // end of block
  put(0, 7);
  return Uint8Array.from(out);
}

/** A small archive with one DEFLATE entry, built by hand so header fields can be spoiled. */
function deflated_archive(name: string, data: Uint8Array, method = 8): Uint8Array {
  return compressed_archive(name, deflateSync(data), method);
}

function compressed_archive(name: string, compressed: Uint8Array, method = 8): Uint8Array {
  const stored = write_zip([{ name, data: compressed }], WRITE_TIME);
  const view = new DataView(stored.buffer);
  view.setUint16(8, method, true);
  const central = view.getUint32(stored.length - 22 + 16, true);
  view.setUint16(central + 10, method, true);
  return stored;
}

describe('ZIP writer', () => {
  test('Python reads names with non-ASCII text, text and binary entries, stored with UTF-8 flags and DOS time', () => {
    const binary = Uint8Array.from({ length: 300 }, (_, i) => (i * 37) & 0xff);
    const archive = write_zip(
      [
        { name: 'docs/Bestellung Ø 12 – Äpfel.txt', data: 'Grüße ✓\n' },
        { name: '\\leading\\back\\slashes.bin', data: binary },
        { name: '/empty', data: '' },
      ],
      WRITE_TIME,
    );
    const [described] = describe_with_python({ 'out.zip': archive });
    expect(described!.testzip).toBeNull();
    expect(described!.entries).toEqual([
      { name: 'docs/Bestellung Ø 12 – Äpfel.txt', size: utf8.encode('Grüße ✓\n').length, flags: 0x0800, compressType: 0, dateTime: [2024, 6, 17, 14, 35, 26] },
      { name: 'leading/back/slashes.bin', size: 300, flags: 0x0800, compressType: 0, dateTime: [2024, 6, 17, 14, 35, 26] },
      { name: 'empty', size: 0, flags: 0x0800, compressType: 0, dateTime: [2024, 6, 17, 14, 35, 26] },
    ]);
    expect(described!.contents['leading/back/slashes.bin']).toBe(Buffer.from(binary).toString('hex'));
    expect(read_all(archive)).toEqual(described!.contents);
  });

  test('an archive with no entries is the 22-byte end record that Python accepts', () => {
    const archive = write_zip([], WRITE_TIME);
    expect(Array.from(archive)).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array<number>(18).fill(0)]);
    const [described] = describe_with_python({ 'empty.zip': archive });
    expect(described!.entries).toEqual([]);
  });

  test('the years before 1980 are written as 1980', () => {
    const archive = write_zip([{ name: 'a', data: 'x' }], new Date(1975, 0, 2, 3, 4, 5));
    const view = new DataView(archive.buffer);
    expect(view.getUint16(12, true)).toBe((0 << 9) | (1 << 5) | 2);
    expect(view.getUint16(10, true)).toBe((3 << 11) | (4 << 5) | 2);
  });

  test.each([
    ['', 'ZIP entry name is invalid.'],
    ['///', 'ZIP entry name is invalid.'],
    ['a/../b', 'ZIP entry name is invalid.'],
    ['..\\up.txt', 'ZIP entry name is invalid.'],
  ])('refuses the entry name %j', (name, message) => {
    expect(() => write_zip([{ name, data: 'x' }])).toThrow(message);
  });

  test('refuses more than 65,535 entries', () => {
    const entries = Array.from({ length: 65536 }, (_, i) => ({ name: `f${i}`, data: '' }));
    expect(() => write_zip(entries)).toThrow('ZIP export contains too many files.');
  });

  test('refuses an archive that would pass 4 GiB instead of writing wrapped offsets', () => {
    // One lazily zero-filled gibibyte shared by five entries: nothing is read before the size check.
    const gibibyte = new Uint8Array(2 ** 30);
    const entries = Array.from({ length: 5 }, (_, i) => ({ name: `part${i}.bin`, data: gibibyte }));
    expect(() => write_zip(entries)).toThrow('ZIP export is too large.');
  });

  test('CRC-32 matches the check value of the ZIP checksum', () => {
    expect(crc32(utf8.encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
  });
});

describe('ZIP reader', () => {
  test('reads stored and DEFLATE entries; a later entry of the same name wins', () => {
    const text = utf8.encode('<sheet>'.repeat(2000));
    const deflated = deflated_archive('xl/a.xml', text);
    expect(read_all(deflated)).toEqual({ 'xl/a.xml': Buffer.from(text).toString('hex') });

    const duplicated = write_zip([{ name: 'same', data: 'first' }, { name: 'same', data: 'second' }]);
    const entry = read_zip_directory(duplicated).get('same')!;
    expect(new TextDecoder().decode(read_zip_entry(duplicated, entry))).toBe('second');
  });

  test('finds the directory behind an archive comment', () => {
    const archive = write_zip([{ name: 'a.txt', data: 'hello' }]);
    const comment = utf8.encode('made by hand');
    const withComment = new Uint8Array(archive.length + comment.length);
    withComment.set(archive);
    withComment.set(comment, archive.length);
    new DataView(withComment.buffer).setUint16(archive.length - 2, comment.length, true);
    expect(Object.keys(read_all(withComment))).toEqual(['a.txt']);
  });

  test('damaged archives fail with their sentences', () => {
    const archive = write_zip([{ name: 'xl/workbook.xml', data: '<workbook/>' }]);
    const centralOffset = new DataView(archive.buffer).getUint32(archive.length - 22 + 16, true);

    expect(() => read_zip_directory(archive.subarray(0, archive.length - 5))).toThrow(
      'XLSX file is missing its ZIP directory.',
    );
    expect(() => read_zip_directory(new Uint8Array(10))).toThrow('XLSX file is missing its ZIP directory.');

    const badCentral = archive.slice();
    badCentral[centralOffset] = 0;
    expect(() => read_zip_directory(badCentral)).toThrow('XLSX ZIP directory is damaged.');

    const badLocal = archive.slice();
    badLocal[0] = 0;
    const entry = read_zip_directory(badLocal).get('xl/workbook.xml')!;
    expect(() => read_zip_entry(badLocal, entry)).toThrow('XLSX ZIP entry xl/workbook.xml is damaged.');

    const bzip2 = deflated_archive('xl/a.xml', utf8.encode('data'), 12);
    expect(() => read_zip_entry(bzip2, read_zip_directory(bzip2).get('xl/a.xml')!)).toThrow(
      'XLSX ZIP compression method 12 is not supported.',
    );
  });

  // A zip64 writer states sizes and offsets as 0xFFFFFFFF and gives them in its zip64 records.
  test.for([
    { name: 'central headers', endRecord: false },
    { name: 'central headers and end record', endRecord: true },
  ])('reads an archive with zip64 $name as Python does', ({ endRecord }) => {
    const plain = write_zip(
      [
        { name: 'xl/workbook.xml', data: '<workbook/>' },
        { name: 'xl/worksheets/sheet1.xml', data: '<worksheet>Frame</worksheet>' },
      ],
      WRITE_TIME,
    );
    const archive = as_zip64(plain, { endRecord });
    const [described] = describe_with_python({ 'zip64.zip': archive });
    expect(described!.testzip).toBeNull();
    expect(read_all(archive)).toEqual(described!.contents);
    expect(read_all(archive)).toEqual(read_all(plain));
  });

  test('zip64 sizes keep the limits: too large when stated beyond the cap or not given at all', () => {
    const plain = write_zip([{ name: 'xl/worksheets/sheet1.xml', data: '<worksheet/>' }], WRITE_TIME);
    for (const archive of [
      as_zip64(plain, { statedSize: BigInt(MAX_INFLATED_ENTRY_BYTES) + 1n }),
      as_zip64(plain, { statedSize: 2n ** 63n }),
    ]) {
      const entry = read_zip_directory(archive).get('xl/worksheets/sheet1.xml')!;
      expect(() => read_zip_entry(archive, entry)).toThrow('XLSX ZIP entry xl/worksheets/sheet1.xml is too large.');
    }
    // Without the extra field the offset stays 0xFFFFFFFF: there is no local header there.
    const bare = as_zip64(plain, { withoutExtra: true });
    expect(() => read_zip_entry(bare, read_zip_directory(bare).get('xl/worksheets/sheet1.xml')!)).toThrow(
      'XLSX ZIP entry xl/worksheets/sheet1.xml is damaged.',
    );
  });

  test('a corrupt DEFLATE stream fails with the inflater text', () => {
    const archive = deflated_archive('x', utf8.encode('some text'));
    const view = new DataView(archive.buffer);
    const dataStart = 30 + view.getUint16(26, true);
    archive[dataStart] = 0xff; // block type 3 does not exist
    expect(() => read_zip_entry(archive, read_zip_directory(archive).get('x')!)).toThrow('invalid block type');
  });

  test('an entry that inflates beyond the cap is refused before it is held whole', () => {
    const small = compressed_archive('a', zeros_stream(1 + 258 * 3));
    expect(read_zip_entry(small, read_zip_directory(small).get('a')!)).toEqual(new Uint8Array(1 + 258 * 3));
    const bomb = compressed_archive('xl/worksheets/sheet1.xml', zeros_stream(MAX_INFLATED_ENTRY_BYTES + 300));
    expect(bomb.length).toBeLessThan(1 << 20);
    expect(() => read_zip_entry(bomb, read_zip_directory(bomb).get('xl/worksheets/sheet1.xml')!)).toThrow(
      'XLSX ZIP entry xl/worksheets/sheet1.xml is too large.',
    );
  });
});
