// The top bar: the title and the ways to open a piece and to reach the settings.

import { useTranslation } from 'react-i18next';
import { Icon } from './icons';
import { focusPage } from './focus';

export const demoNames = ['button-accordion-demo', 'piano-accordion-demo', 'ode-to-joy'] as const;
export type DemoName = (typeof demoNames)[number];

export const demoLabels: Readonly<Record<DemoName, string>> = Object.freeze({
  'button-accordion-demo': 'demoButton',
  'piano-accordion-demo': 'demoPiano',
  'ode-to-joy': 'demoOde',
});

const isDemoName = (name: string): name is DemoName => (demoNames as readonly string[]).includes(name);

export interface TopBarProps {
  title: string;
  /** The instrument's name with a song; empty without one. */
  subtitle: string;
  /** The setting `demos`. */
  demos: boolean;
  settingsOpen: boolean;
  /** The account reports the library available. */
  libraryAvailable: boolean;
  /** The website's bare library link: no Open or Library chip. */
  libraryLink: boolean;
  onOpen(): void;
  onLibrary(): void;
  onDemo(name: DemoName): void;
  onSettings(): void;
}

export function TopBar(p: TopBarProps) {
  const { t } = useTranslation();
  return (
    <header className="topbar">
      <div className="title">
        <h1>{p.title}</h1>
        {p.subtitle && <span className="subtitle">{p.subtitle}</span>}
      </div>
      <div className="actions">
        <div className="chips">
          {!p.libraryLink && (
            <button type="button" className="chip" onClick={p.onOpen}>
              <Icon name="open" size={18} />
              <span>{t('open')}</span>
            </button>
          )}
          {!p.libraryLink && p.libraryAvailable && (
            <button type="button" className="chip" onClick={p.onLibrary}>
              <Icon name="library" size={18} />
              <span>{t('libraryButton')}</span>
            </button>
          )}
          {p.demos && (
            <select
              className="chip demo"
              aria-label={t('demo')}
              value=""
              onChange={(e) => {
                const name = e.currentTarget.value;
                // Back to the placeholder, so that the same demo can be chosen again.
                e.currentTarget.value = '';
                if (!isDemoName(name)) return;
                focusPage();
                p.onDemo(name);
              }}
            >
              <option value="" disabled>
                {t('demo')}
              </option>
              {demoNames.map((name) => (
                <option key={name} value={name}>
                  {t(demoLabels[name])}
                </option>
              ))}
            </select>
          )}
        </div>
        <button
          type="button"
          className={p.settingsOpen ? 'icon-button on' : 'icon-button'}
          aria-label={t('settings')}
          aria-expanded={p.settingsOpen}
          onClick={p.onSettings}
        >
          <Icon name="settings" size={24} />
        </button>
      </div>
    </header>
  );
}
