import { memo } from "react";
import { CompactionCard, SystemNoteCard } from "./compaction-card";
import { MessageCard, type MessageCardHandlers } from "./message-card";
import { isCompactionMarker, isSystemNote, isToolCall, type TimelineItem } from "./timeline";
import { ToolCallCard } from "./tool-call-card";
import { useShownInFull } from "./use-near-viewport";

/** What every card of the timeline shares; one object that changes only when one of these does. */
export interface SharedCardProps {
  expanded: ReadonlySet<string>;
  onToggleSummary: (key: string) => void;
  highlighted: number | undefined;
  handlers: MessageCardHandlers;
  copiedKey: string | undefined;
  canBranch: boolean;
  branching: boolean;
  retryPending: boolean;
  isStreaming: boolean;
  /** The position of the answer that offers Retry, if any. */
  retryPosition: number | undefined;
}

interface TimelineGroupProps {
  /** Position of the group's first drawn item in the timeline. */
  start: number;
  items: readonly TimelineItem[];
  /** Branch point of each item, in the same order. */
  branchPoints: readonly (number | undefined)[];
  /** Drawn after the first screen: Markdown waits until the group comes near the visible part. */
  deferred: boolean;
  shared: SharedCardProps;
}

function sameGroup(before: TimelineGroupProps, after: TimelineGroupProps): boolean {
  if (
    before.start !== after.start ||
    before.deferred !== after.deferred ||
    before.shared !== after.shared ||
    before.items.length !== after.items.length
  ) {
    return false;
  }
  return before.items.every(
    (item, index) => item === after.items[index] && before.branchPoints[index] === after.branchPoints[index],
  );
}

/**
 * A run of neighbouring cards. Redrawn only when one of its own items changes,
 * so a streaming token touches the last group alone.
 */
export const TimelineGroup = memo(function TimelineGroup({
  start,
  items,
  branchPoints,
  deferred,
  shared,
}: TimelineGroupProps) {
  const { element, shownInFull } = useShownInFull<HTMLDivElement>(deferred);
  return (
    <div className="vude-timeline-group" ref={element}>
      {items.map((item, index) => timelineCard(shared, item, start + index, branchPoints[index], !shownInFull))}
    </div>
  );
}, sameGroup);

function timelineCard(
  shared: SharedCardProps,
  item: TimelineItem,
  position: number,
  branchPoint: number | undefined,
  plain: boolean,
) {
  if (isCompactionMarker(item)) {
    return (
      <CompactionCard
        key={item.key}
        item={item}
        expanded={shared.expanded.has(item.key)}
        onToggle={shared.onToggleSummary}
      />
    );
  }
  if (isSystemNote(item)) return <SystemNoteCard key={item.key} item={item} />;
  if (isToolCall(item)) return <ToolCallCard key={item.key} item={item} />;
  const { branching, retryPending } = shared;
  const retryOffered = shared.retryPosition === position;
  return (
    <MessageCard
      key={item.key}
      item={item}
      highlighted={item.historyIndex !== undefined && item.historyIndex === shared.highlighted}
      handlers={shared.handlers}
      branchPoint={branchPoint}
      canBranch={shared.canBranch}
      branching={branching}
      retryOffered={retryOffered}
      canRetry={retryOffered && !retryPending && !branching && !shared.isStreaming}
      retrying={retryOffered && retryPending}
      copied={shared.copiedKey === item.key}
      plain={plain}
    />
  );
}
