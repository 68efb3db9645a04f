import { DOMParser, type Document, type Element, type Node } from '@xmldom/xmldom';

export type { Document, Element };

const ELEMENT_NODE = 1;

/** Parses an XML part; any error (not a warning) fails with the parser's own text. */
export function parse_xml(text: string): Document {
  let failure: string | null = null;
  const parser = new DOMParser({
    onError: (level, message) => {
      if (level === 'warning') return;
      failure ??= message;
      throw new Error(message);
    },
  });
  try {
    return parser.parseFromString(text, 'application/xml');
  } catch (error) {
    throw new Error(failure ?? (error instanceof Error ? error.message : String(error)));
  }
}

function local_name(node: Node): string {
  const name = node.localName ?? node.nodeName;
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
}

/** Elements below `root` with this local name, any namespace, any depth, in document order. */
export function descendants(root: Node, name: string): Element[] {
  const found: Element[] = [];
  const stack: Node[] = [];
  for (let child = root.lastChild; child; child = child.previousSibling) stack.push(child);
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.nodeType !== ELEMENT_NODE) continue;
    if (local_name(node) === name) found.push(node as Element);
    for (let child = node.lastChild; child; child = child.previousSibling) stack.push(child);
  }
  return found;
}

/** The first element below `root` with this local name, in document order. */
export function first_descendant(root: Node, name: string): Element | null {
  const stack: Node[] = [];
  for (let child = root.lastChild; child; child = child.previousSibling) stack.push(child);
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.nodeType !== ELEMENT_NODE) continue;
    if (local_name(node) === name) return node as Element;
    for (let child = node.lastChild; child; child = child.previousSibling) stack.push(child);
  }
  return null;
}

export function text_of(element: Element | null): string {
  return element?.textContent ?? '';
}

/** The text without the characters XML 1.0 cannot hold (most control characters, lone surrogates). */
export function drop_xml_forbidden(text: string): string {
  return text.replace(/[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu, '');
}

const NEEDS_ESCAPE = /[&<>"'\u0000-\u0008\u000B\u000C\u000E-\u001F\uD800-\uDFFF\uFFFE\uFFFF]/;

/** Text for an XML document: forbidden characters dropped, so user text never breaks the file. */
export function escape_xml(text: string): string {
  // Most cells need nothing done; one scan finds those.
  if (!NEEDS_ESCAPE.test(text)) return text;
  return drop_xml_forbidden(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}
