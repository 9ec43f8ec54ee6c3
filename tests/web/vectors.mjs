// The packet vectors the C++ decoder's tests read too.
import { readFileSync } from 'node:fs';

const file = new URL('../support/packet_vectors.json', import.meta.url);

export const packetVectors = JSON.parse(readFileSync(file, 'utf8')).packets;

// A row's packet: its hex bytes, or opcode 6 and the description's UTF-8 text.
export function vectorBytes(row) {
  if (row.text !== undefined) return Uint8Array.from([6, ...new TextEncoder().encode(row.text)]);
  return Uint8Array.from(row.bytes.split(' ').map((hex) => parseInt(hex, 16)));
}
