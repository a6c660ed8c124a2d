import { useMemo } from "react";
import type { RetryAnchor, TimelineItem } from "./timeline";
import { TimelineGroup, type SharedCardProps } from "./timeline-group";

interface TimelineEntriesProps extends Omit<SharedCardProps, "retryPosition"> {
  timeline: TimelineItem[];
  points: Map<number, number>;
  anchor: RetryAnchor | undefined;
  /** The oldest position drawn so far; older cards follow in later batches. */
  revealedFrom: number;
  /** Cards before this position arrived after the first screen. */
  firstPassFrom: number;
}

// Cards sit in groups of a fixed size: cards added above change the children
// of one group rather than of one long list (which would have the browser
// restyle every later card on each batch), and a group far from the visible
// part is watched as one.
export const timelineGroupSize = 20;

/** One card per drawn timeline item: compaction markers, system notes and messages with their actions. */
export function TimelineEntries(props: TimelineEntriesProps) {
  const { timeline, revealedFrom, firstPassFrom, points } = props;
  const retryPosition = props.anchor?.answerPosition;
  const shared: SharedCardProps = useMemo(
    () => ({
      expanded: props.expanded,
      onToggleSummary: props.onToggleSummary,
      highlighted: props.highlighted,
      handlers: props.handlers,
      copiedKey: props.copiedKey,
      canBranch: props.canBranch,
      branching: props.branching,
      retryPending: props.retryPending,
      isStreaming: props.isStreaming,
      retryPosition,
    }),
    [
      props.expanded,
      props.onToggleSummary,
      props.highlighted,
      props.handlers,
      props.copiedKey,
      props.canBranch,
      props.branching,
      props.retryPending,
      props.isStreaming,
      retryPosition,
    ],
  );

  const groups = [];
  for (let start = revealedFrom - (revealedFrom % timelineGroupSize); start < timeline.length;) {
    const first = Math.max(start, revealedFrom);
    const end = Math.min(start + timelineGroupSize, timeline.length);
    const branchPoints = [];
    for (let position = first; position < end; position += 1) branchPoints.push(points.get(position));
    groups.push(
      <TimelineGroup
        key={start}
        start={first}
        items={timeline.slice(first, end)}
        branchPoints={branchPoints}
        deferred={first < firstPassFrom}
        shared={shared}
      />,
    );
    start += timelineGroupSize;
  }
  return <div className="vude-timeline vude-timeline-groups">{groups}</div>;
}
