// Cutting a server-sent event body into blocks and blocks into their data.

// A line break (CR LF or LF) directly followed by another one ends a block.
const BLOCK_SEPARATOR = /(?:\r\n|\n)(?:\r\n|\n)/;
const LINE_BREAK = /\r\n|\n/;

/**
 * Takes every complete block off the front of the buffer. The rest waits
 * for more text; a separator cut in half by a chunk boundary never matches
 * early, because both of its line breaks must be there.
 */
export function takeCompleteBlocks(buffer: string): { blocks: string[]; rest: string } {
  const blocks: string[] = [];
  // One scan over the buffer, however many blocks one chunk brings.
  const separators = new RegExp(BLOCK_SEPARATOR.source, "g");
  let blockStart = 0;
  for (let separator = separators.exec(buffer); separator; separator = separators.exec(buffer)) {
    blocks.push(buffer.slice(blockStart, separator.index));
    blockStart = separator.index + separator[0].length;
  }
  return { blocks, rest: buffer.slice(blockStart) };
}

/**
 * The data text of one block: its "data:" lines without leading whitespace,
 * joined by LF, or null when it has none. Comments, "event:" lines and any
 * other field are ignored; an event's type always comes from its JSON.
 */
export function blockData(block: string): string | null {
  const dataLines: string[] = [];
  for (const line of block.split(LINE_BREAK)) {
    if (!line.startsWith("data:")) continue;
    dataLines.push(line.slice("data:".length).replace(/^\s+/, ""));
  }
  return dataLines.length === 0 ? null : dataLines.join("\n");
}
