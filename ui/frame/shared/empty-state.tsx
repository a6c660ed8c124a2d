import type { ReactNode } from "react";
import "./empty-state.css";

export interface EmptyStateProps {
  title: string;
  icon?: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
}

/** The centred block that pages show when there is nothing to list yet. */
export function EmptyState({ title, icon, description, actions }: EmptyStateProps) {
  return (
    <div className="kavri-empty">
      {icon ? (
        <div className="kavri-empty-icon" aria-hidden="true">
          {icon}
        </div>
      ) : null}
      <h2>{title}</h2>
      {description ? <p>{description}</p> : null}
      {actions ? <div className="kavri-empty-actions">{actions}</div> : null}
    </div>
  );
}
