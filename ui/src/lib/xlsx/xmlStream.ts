import { SaxesParser } from 'saxes';

/** What an XML stream reports: elements by local name (any namespace prefix dropped) and text. */
export interface XmlHandler {
  open(name: string, attributes: Readonly<Record<string, string>>): void;
  close(name: string): void;
  text(text: string): void;
}

/** XML that is not well formed; the message is the parser's own, with the part and position. */
export class XmlSyntaxError extends Error {}

/**
 * How deep elements may nest. Spreadsheet parts nest a dozen levels or so; the parser keeps every
 * open element, so a small hostile part that opens millions of them would hold gigabytes.
 */
const MAX_XML_DEPTH = 128;

const WRITE_SLICE = 1024 * 1024;

/** Elements nested deeper than `MAX_XML_DEPTH`. */
export class XmlDepthError extends Error {}

function local_name(name: string): string {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
}

/**
 * Parses one XML part handed over in pieces of UTF-8 bytes, so that a large part is never held
 * whole, neither as bytes nor as text nor as a document tree.
 */
export class XmlStream {
  private readonly parser: SaxesParser;
  private readonly decoder = new TextDecoder('utf-8');
  private depth = 0;

  constructor(path: string, handler: XmlHandler) {
    this.parser = new SaxesParser({ fileName: path });
    this.parser.on('error', (error) => {
      throw new XmlSyntaxError(error.message);
    });
    this.parser.on('opentag', (tag) => {
      this.depth += 1;
      if (this.depth > MAX_XML_DEPTH) throw new XmlDepthError(`${path} nests its elements more than ${MAX_XML_DEPTH} levels deep.`);
      handler.open(local_name(tag.name), tag.attributes as Record<string, string>);
    });
    this.parser.on('closetag', (tag) => {
      this.depth -= 1;
      handler.close(local_name(tag.name));
    });
    this.parser.on('text', (text) => handler.text(text));
    this.parser.on('cdata', (text) => handler.text(text));
  }

  write(bytes: Uint8Array): void {
    // A small compressed part can inflate to one piece of many MiB: it is parsed a slice at a
    // time, so its text is never held whole and a refusal comes at the slice that earns it.
    for (let from = 0; from < bytes.length; from += WRITE_SLICE) {
      const text = this.decoder.decode(bytes.subarray(from, from + WRITE_SLICE), { stream: true });
      if (text !== '') this.parser.write(text);
    }
  }

  end(): void {
    const rest = this.decoder.decode();
    if (rest !== '') this.parser.write(rest);
    this.parser.close();
  }
}
