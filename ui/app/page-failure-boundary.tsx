import { Component, type ErrorInfo, type ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { EmptyState } from "../frame/shared/empty-state";

interface PageFailureBoundaryProps {
  /** Changes when the user goes elsewhere, which gives the page a fresh start. */
  resetKey: string;
  children: ReactNode;
}

interface PageFailureState {
  failure: unknown;
  resetKey: string;
}

/**
 * Keeps a page that fails to draw (or whose code fails to load) from blanking the
 * whole window: the failure's message stands in its place until the user navigates.
 */
export class PageFailureBoundary extends Component<PageFailureBoundaryProps, PageFailureState> {
  state: PageFailureState = { failure: undefined, resetKey: this.props.resetKey };

  static getDerivedStateFromProps(props: PageFailureBoundaryProps, state: PageFailureState) {
    return props.resetKey === state.resetKey ? null : { failure: undefined, resetKey: props.resetKey };
  }

  static getDerivedStateFromError(failure: unknown) {
    return { failure: failure ?? "The page could not be shown." };
  }

  componentDidCatch(failure: unknown, info: ErrorInfo) {
    console.error("Kavri page failed to draw", failure, info.componentStack);
  }

  render() {
    if (this.state.failure === undefined) return this.props.children;
    const failure = this.state.failure;
    return (
      <EmptyState
        icon={<TriangleAlert size={20} strokeWidth={1.75} />}
        title="This page could not be shown."
        description={failure instanceof Error ? failure.message : String(failure)}
      />
    );
  }
}
