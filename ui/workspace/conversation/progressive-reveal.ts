// Opening a long chat draws the newest cards first and the older ones a batch
// at a time afterwards, each batch its own short task, so that the first
// screen shows at once and the page never stalls while the rest arrives.

/** Enough of the newest cards to fill a tall window, drawn in the first pass. */
export const firstRevealCount = 30;

// A batch has a cost of its own besides its cards (the browser lays out the
// conversation again), large in some engines, so batches stay big enough that
// the whole chat arrives within about a second even on a slow machine.
const smallestBatch = 200;
const largestBatch = 1000;
/** Work per batch to aim for. */
const batchBudgetMs = 50;

export interface RevealState {
  /** The chat whose cards these are; another chat starts over. */
  chatKey: string;
  /** Whether the chat had any items when the state was made (its history may still be loading). */
  loaded: boolean;
  /** Cards before this position arrived after the first pass. */
  firstPassFrom: number;
  /** The oldest card drawn so far. */
  revealedFrom: number;
  batchSize: number;
}

export function startReveal(chatKey: string, itemCount: number): RevealState {
  const firstPassFrom = Math.max(0, itemCount - firstRevealCount);
  return { chatKey, loaded: itemCount > 0, firstPassFrom, revealedFrom: firstPassFrom, batchSize: 300 };
}

/** The state for this render: the same one, or a fresh start for another chat or a history that just arrived. */
export function currentReveal(state: RevealState, chatKey: string, itemCount: number): RevealState {
  if (state.chatKey !== chatKey || (!state.loaded && itemCount > 0)) return startReveal(chatKey, itemCount);
  // A history that shrank in place (a refresh after a change elsewhere) still shows its newest cards.
  const newestFrom = Math.max(0, itemCount - firstRevealCount);
  if (state.revealedFrom > newestFrom) return { ...state, revealedFrom: newestFrom };
  return state;
}

/** The next batch of older cards; the batch grows or shrinks by how long the last one took. */
export function revealMore(state: RevealState, lastBatchMs?: number): RevealState {
  let batchSize = state.batchSize;
  if (lastBatchMs !== undefined) {
    if (lastBatchMs < batchBudgetMs / 2) batchSize = Math.min(largestBatch, batchSize * 2);
    else if (lastBatchMs > batchBudgetMs * 2) batchSize = Math.max(smallestBatch, Math.floor(batchSize / 2));
  }
  return { ...state, revealedFrom: Math.max(0, state.revealedFrom - batchSize), batchSize };
}

/** Draws at once every card from `position` on, so that a jump to it finds its card. */
export function revealThrough(state: RevealState, position: number): RevealState {
  if (position >= state.revealedFrom || position < 0) return state;
  return { ...state, revealedFrom: position };
}
