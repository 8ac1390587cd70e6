// The settings panel: every user setting, grouped, the language, the account
// section's place and the credits.

import { useCallback, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { LocalizedText } from '../package';
import { localizeName } from '../instrument';
import { languageList, setLanguage } from '../locales';
import { isAndroidShell, quitApp } from '../platform';
import { isLargeScreen, settingChoices } from './settings';
import type { ChoiceField, HandFlags, Settings, SettingsUpdate } from './settings';
import { fontLicenseUrl, soundLicenseUrl } from './credits';
import { useCell, type Cell } from './cell';
import { useSetting, type SettingsStore } from './settings-store';
import { useLateTyping } from './late-typing';

type Hand = keyof HandFlags;

export interface SettingsPanelProps {
  settings: Settings;
  update: SettingsUpdate;
  /** The song's variant list; the instrument select shows only with more than one entry. */
  variants: readonly { instrument: { name: LocalizedText } }[];
  variantIndex: number;
  onVariant(index: number): void;
  language: string;
  /** A song is shown (the zoom area can be chosen). */
  hasSong: boolean;
  /** A zoom area is stored for the current instrument and view. */
  zoomStored: boolean;
  onChooseZoom(): void;
  onResetZoom(): void;
  /** The web view can record a canvas with sound. */
  canRecord: boolean;
  /** The caption's piece title, which its field reads as it is typed. */
  captionTitle: Cell<string>;
  onCaptionTitle(title: string): void;
  /** Where the typed fields read their values: they render alone, letter by letter. */
  store: SettingsStore;
  /** The account section, where the page has one. */
  account?: ReactNode;
  onClose(): void;
  /** Read once at load; a prop so that both labels can be tried. */
  largeScreen?: boolean;
  androidShell?: boolean;
}

// The video shape's option texts are named after the video, not the field.
const optionPrefix: Record<ChoiceField, string> = {
  view: 'view', labels: 'labels', names: 'names', chords: 'chords', chordNotes: 'chordNotes', octaves: 'octaves', recordFormat: 'record',
};

/** The text key of one option: "solfege-uk" of the note names reads namesSolfegeUk. */
export function optionKey(field: ChoiceField, value: string): string {
  return optionPrefix[field] + value.replace(/(^|-)(\w)/g, (_m, _dash, c: string) => c.toUpperCase());
}

const instrumentChoices = ['view', 'labels', 'names', 'chords', 'chordNotes', 'octaves'] as const satisfies readonly ChoiceField[];
type FlagField = 'duplicates' | 'lanes' | 'staff' | 'immersive' | 'record' | 'caption' | 'demos';
const handRows = [['L', 'leftHand'], ['R', 'rightHand']] as const satisfies readonly (readonly [Hand, string])[];
const credits = [['soundCredits', soundLicenseUrl], ['musicFontCredits', fontLicenseUrl]] as const;

const dimmed = (base: string, off: boolean): string => (off ? `${base} off` : base);

function Field({ label, off = false, children }: { label: string; off?: boolean; children: ReactNode }) {
  return (
    <label className={dimmed('field', off)}>
      <span>{label}</span>
      {children}
    </label>
  );
}

interface CheckProps {
  label: string;
  checked: boolean;
  onChange(checked: boolean): void;
  off?: boolean;
}

function Check({ label, checked, onChange, off = false }: CheckProps) {
  return (
    <label className={dimmed('check', off)}>
      <input type="checkbox" checked={checked} disabled={off} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );
}

interface RowProps {
  s: Settings;
  update: SettingsUpdate;
  off?: boolean;
}

function Choice({ field, s, update, off = false }: RowProps & { field: ChoiceField }) {
  const { t } = useTranslation();
  return (
    <Field label={t(field)} off={off}>
      <select value={s[field]} disabled={off} onChange={(e) => update({ [field]: e.currentTarget.value })}>
        {settingChoices[field].map((value) => (
          <option key={value} value={value}>
            {t(optionKey(field, value))}
          </option>
        ))}
      </select>
    </Field>
  );
}

function Flag({ field, label, s, update, off }: RowProps & { field: FlagField; label: string }) {
  return <Check label={label} checked={s[field]} off={off} onChange={(v) => update({ [field]: v })} />;
}

function HandRow({ hand, name, s, update }: RowProps & { hand: Hand; name: string }) {
  const { t } = useTranslation();
  // Records are replaced whole: copy the current one with one hand changed.
  const set = (field: 'hidden' | 'silent', on: boolean) => update({ [field]: { ...s[field], [hand]: on } });
  return (
    <div role="group" aria-label={t(name)}>
      <span>{t(name)}</span>
      <Check label={t('handShown')} checked={!s.hidden[hand]} onChange={(v) => set('hidden', !v)} />
      <Check label={t('handSound')} checked={!s.silent[hand]} onChange={(v) => set('silent', !v)} />
    </div>
  );
}

function Group({ title, children }: { title?: string; children: ReactNode }) {
  return (
    <div className="settings-group">
      {title !== undefined && <h3>{title}</h3>}
      {children}
    </div>
  );
}

function ZoomField({ settings: s, hasSong, zoomStored, onChooseZoom, onResetZoom }: SettingsPanelProps) {
  const { t } = useTranslation();
  const chooseOn = s.immersive && hasSong;
  const resetOn = s.immersive && zoomStored;
  return (
    <div className={dimmed('field', !chooseOn && !resetOn)}>
      <p className="hint">{t('zoomHint')}</p>
      <div className="chip-row">
        <button type="button" className="chip" title={t('zoomArea')} disabled={!chooseOn} onClick={onChooseZoom}>
          {t('zoomChoose')}
        </button>
        <button type="button" className="chip" disabled={!resetOn} onClick={onResetZoom}>
          {t('zoomReset')}
        </button>
      </div>
    </div>
  );
}

function TitleInput({ cell, off, onChange }: { cell: Cell<string>; off: boolean; onChange(title: string): void }) {
  const late = useLateTyping(cell.get, onChange);
  return <input ref={late} type="text" value={useCell(cell)} disabled={off} onChange={(e) => onChange(e.currentTarget.value)} />;
}

function SiteInput({ store, off }: { store: SettingsStore; off: boolean }) {
  const late = useLateTyping(
    useCallback(() => store.get().siteName, [store]),
    useCallback((siteName: string) => store.update({ siteName }), [store]),
  );
  return (
    <input
      ref={late}
      type="text"
      value={useSetting(store, 'siteName')}
      placeholder="example.com"
      disabled={off}
      onChange={(e) => store.update({ siteName: e.currentTarget.value })}
    />
  );
}

function VideoGroup({ settings: s, update, captionTitle, onCaptionTitle, store }: SettingsPanelProps) {
  const { t } = useTranslation();
  const row = { s, update };
  const captionOn = s.record && s.caption;
  return (
    <Group title={t('groupVideo')}>
      <Flag field="record" label={t('record')} {...row} />
      <Choice field="recordFormat" off={!s.record} {...row} />
      <Flag field="caption" label={t('caption')} off={!s.record} {...row} />
      <Field label={t('captionTitle')} off={!captionOn}>
        <TitleInput cell={captionTitle} off={!captionOn} onChange={onCaptionTitle} />
      </Field>
      <Field label={t('siteName')} off={!captionOn}>
        <SiteInput store={store} off={!captionOn} />
      </Field>
    </Group>
  );
}

export function SettingsPanel(p: SettingsPanelProps) {
  const { t } = useTranslation();
  const s = p.settings;
  const row = { s, update: p.update };

  return (
    <section className="settings" role="dialog" aria-label={t('settings')}>
      <div className="settings-head">
        <h2>{t('settings')}</h2>
        <button type="button" className="icon-button" aria-label={t('close')} onClick={p.onClose}>
          ✕
        </button>
      </div>
      <div className="settings-grid">
        <Group title={t('groupInstrument')}>
          {p.variants.length > 1 && (
            <Field label={t('instrument')}>
              <select value={p.variantIndex} onChange={(e) => p.onVariant(Number(e.currentTarget.value))}>
                {p.variants.map((v, i) => (
                  <option key={i} value={i}>
                    {localizeName(v.instrument.name, p.language)}
                  </option>
                ))}
              </select>
            </Field>
          )}
          {instrumentChoices.map((field) => <Choice key={field} field={field} {...row} />)}
          <Flag field="duplicates" label={t('duplicates')} {...row} />
        </Group>

        <Group title={t('groupShow')}>
          <Flag field="lanes" label={`${t('lanes')} (N)`} {...row} />
          <Flag field="staff" label={t((p.largeScreen ?? isLargeScreen) ? 'staff' : 'staffPhone')} {...row} />
          {handRows.map(([hand, name]) => <HandRow key={hand} hand={hand} name={name} {...row} />)}
        </Group>

        <Group title={t('groupFullscreen')}>
          <Flag field="immersive" label={t('immersive')} {...row} />
          <Field label={t('immersiveDelay', { count: s.immersiveDelay })} off={!s.immersive}>
            <input
              type="range"
              min={0}
              max={10}
              step={1}
              value={s.immersiveDelay}
              disabled={!s.immersive}
              onChange={(e) => p.update({ immersiveDelay: Number(e.currentTarget.value) })}
            />
          </Field>
          <ZoomField {...p} />
        </Group>

        {p.canRecord && <VideoGroup {...p} />}

        <Group>
          <Flag field="demos" label={t('demoMenu')} {...row} />
          <Field label={t('language')}>
            <select value={p.language} onChange={(e) => setLanguage(e.currentTarget.value)}>
              {languageList.map((l) => (
                <option key={l.code} value={l.code}>
                  {l.name}
                </option>
              ))}
            </select>
          </Field>
        </Group>
      </div>

      {p.account}

      <footer className="settings-credits">
        {credits.map(([key, url]) => (
          <p key={key} className="credits">
            {t(key)}{' '}
            <a href={url} target="_blank" rel="noreferrer">
              {t('license')}
            </a>
          </p>
        ))}
      </footer>

      {(p.androidShell ?? isAndroidShell) && (
        <button type="button" className="quit" onClick={quitApp}>
          {t('quit')}
        </button>
      )}
    </section>
  );
}
