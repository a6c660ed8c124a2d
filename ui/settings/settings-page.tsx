import { Construction } from "lucide-react";
import { useState } from "react";
import { EmptyState } from "../frame/shared/empty-state";
import { GeneralSection } from "./general-section";
import { settingsSections, type SettingsSectionId } from "./settings-sections";
import "./settings-page.css";

/** The settings page: section navigation beside the selected section ("General" each time it opens). */
export function SettingsPage() {
  const [selected, setSelected] = useState<SettingsSectionId>("general");
  const section = settingsSections.find(({ id }) => id === selected) ?? settingsSections[0];
  return (
    <div className="kavri-settings-page">
      <nav className="kavri-settings-nav" aria-label="Settings sections">
        {settingsSections.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            className="kavri-settings-section"
            data-active={id === selected ? "true" : undefined}
            aria-current={id === selected ? "page" : undefined}
            onClick={() => setSelected(id)}
          >
            <Icon size={15} strokeWidth={1.75} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
      </nav>
      <section className="kavri-settings-body" aria-labelledby="kavri-settings-title">
        <header className="kavri-settings-header">
          <h1 id="kavri-settings-title">{section.label}</h1>
          <p className="kavri-section-copy">{section.subtitle}</p>
        </header>
        {selected === "general" ? (
          <GeneralSection />
        ) : (
          <EmptyState
            icon={<Construction size={20} strokeWidth={1.75} />}
            title={section.label}
            description="This section is not available in this build yet."
          />
        )}
      </section>
    </div>
  );
}
