// The settings panel: every user setting, grouped, the language, the account
// section's place and the credits.

import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { LocalizedText } from '../package';
import { localizeName } from '../instrument';
import { languageList, setLanguage } from '../locales';
import { isAndroidShell, quitApp } from './platform';
import { isLargeScreen } from './settings';
import type { HandFlags, Settings, SettingsUpdate } from './settings';
import { fontLicenseUrl, soundLicenseUrl } from './credits';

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
  captionTitle: string;
  onCaptionTitle(title: string): void;
  /** The account section, where the page has one. */
  account?: ReactNode;
  onClose(): void;
  /** Read once at load; a prop so that both labels can be tried. */
  largeScreen?: boolean;
  androidShell?: boolean;
}

interface Choice {
  value: string;
  key: string;
}

const choices = {
  view: [
    { value: 'front', key: 'viewFront' },
    { value: 'player', key: 'viewPlayer' },
  ],
  labels: [
    { value: 'none', key: 'labelsNone' },
    { value: 'note', key: 'labelsNote' },
    { value: 'finger', key: 'labelsFinger' },
  ],
  names: [
    { value: 'letters', key: 'namesLetters' },
    { value: 'german', key: 'namesGerman' },
    { value: 'solfege', key: 'namesSolfege' },
    { value: 'solfege-uk', key: 'namesSolfegeUk' },
  ],
  chords: [
    { value: 'standard', key: 'chordsStandard' },
    { value: 'words', key: 'chordsWords' },
    { value: 'uk', key: 'chordsUk' },
    { value: 'uk-words', key: 'chordsUkWords' },
  ],
  chordNotes: [
    { value: 'file', key: 'chordNotesFile' },
    { value: 'full', key: 'chordNotesFull' },
    { value: 'single', key: 'chordNotesSingle' },
  ],
  octaves: [
    { value: 'ordinal', key: 'octavesOrdinal' },
    { value: 'scientific', key: 'octavesScientific' },
  ],
  recordFormat: [
    { value: 'landscape', key: 'recordLandscape' },
    { value: 'portrait', key: 'recordPortrait' },
  ],
} as const satisfies Partial<Record<keyof Settings, readonly Choice[]>>;

type ChoiceField = keyof typeof choices;

export function SettingsPanel(p: SettingsPanelProps) {
  const { t } = useTranslation();
  const s = p.settings;
  const largeScreen = p.largeScreen ?? isLargeScreen;
  const androidShell = p.androidShell ?? isAndroidShell;

  const select = (field: ChoiceField, disabled = false) => (
    <label className={disabled ? 'field off' : 'field'}>
      <span>{t(field)}</span>
      <select
        value={s[field]}
        disabled={disabled}
        onChange={(e) => p.update({ [field]: e.currentTarget.value } as Partial<Settings>)}
      >
        {choices[field].map((c) => (
          <option key={c.value} value={c.value}>
            {t(c.key)}
          </option>
        ))}
      </select>
    </label>
  );

  const check = (label: string, checked: boolean, onChange: (checked: boolean) => void, disabled = false) => (
    <label className={disabled ? 'check off' : 'check'}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>{label}</span>
    </label>
  );

  const flag = (field: 'lanes' | 'staff' | 'immersive' | 'record' | 'caption' | 'demos', label: string, disabled = false) =>
    check(label, s[field], (v) => p.update({ [field]: v }), disabled);

  // Records are replaced whole: copy the current one with one hand changed.
  const hand = (field: 'hidden' | 'silent', h: Hand, on: boolean) => p.update({ [field]: { ...s[field], [h]: on } });

  const handRow = (h: Hand, key: string) => (
    <div role="group" aria-label={t(key)}>
      <span>{t(key)}</span>
      {check(t('handShown'), !s.hidden[h], (v) => hand('hidden', h, !v))}
      {check(t('handSound'), !s.silent[h], (v) => hand('silent', h, !v))}
    </div>
  );

  const zoomChooseOn = s.immersive && p.hasSong;
  const zoomResetOn = s.immersive && p.zoomStored;
  const captionOn = s.record && s.caption;

  return (
    <section className="settings" role="dialog" aria-label={t('settings')}>
      <div className="settings-head">
        <h2>{t('settings')}</h2>
        <button type="button" className="icon-button" aria-label={t('close')} onClick={p.onClose}>
          ✕
        </button>
      </div>
      <div className="settings-grid">
        <div className="settings-group">
          <h3>{t('groupInstrument')}</h3>
          {p.variants.length > 1 && (
            <label className="field">
              <span>{t('instrument')}</span>
              <select value={p.variantIndex} onChange={(e) => p.onVariant(Number(e.currentTarget.value))}>
                {p.variants.map((v, i) => (
                  <option key={i} value={i}>
                    {localizeName(v.instrument.name, p.language)}
                  </option>
                ))}
              </select>
            </label>
          )}
          {select('view')}
          {select('labels')}
          {select('names')}
          {select('chords')}
          {select('chordNotes')}
          {select('octaves')}
          {check(t('duplicates'), s.duplicates, (v) => p.update({ duplicates: v }))}
        </div>

        <div className="settings-group">
          <h3>{t('groupShow')}</h3>
          {flag('lanes', `${t('lanes')} (N)`)}
          {flag('staff', t(largeScreen ? 'staff' : 'staffPhone'))}
          {handRow('L', 'leftHand')}
          {handRow('R', 'rightHand')}
        </div>

        <div className="settings-group">
          <h3>{t('groupFullscreen')}</h3>
          {flag('immersive', t('immersive'))}
          <label className={s.immersive ? 'field' : 'field off'}>
            <span>{t('immersiveDelay', { count: s.immersiveDelay })}</span>
            <input
              type="range"
              min={0}
              max={10}
              step={1}
              value={s.immersiveDelay}
              disabled={!s.immersive}
              onChange={(e) => p.update({ immersiveDelay: Number(e.currentTarget.value) })}
            />
          </label>
          <div className={zoomChooseOn || zoomResetOn ? 'field' : 'field off'}>
            <p className="hint">{t('zoomHint')}</p>
            <div className="chip-row">
              <button type="button" className="chip" title={t('zoomArea')} disabled={!zoomChooseOn} onClick={p.onChooseZoom}>
                {t('zoomChoose')}
              </button>
              <button type="button" className="chip" disabled={!zoomResetOn} onClick={p.onResetZoom}>
                {t('zoomReset')}
              </button>
            </div>
          </div>
        </div>

        {p.canRecord && (
          <div className="settings-group">
            <h3>{t('groupVideo')}</h3>
            {flag('record', t('record'))}
            {select('recordFormat', !s.record)}
            {flag('caption', t('caption'), !s.record)}
            <label className={captionOn ? 'field' : 'field off'}>
              <span>{t('captionTitle')}</span>
              <input type="text" value={p.captionTitle} disabled={!captionOn} onChange={(e) => p.onCaptionTitle(e.currentTarget.value)} />
            </label>
            <label className={captionOn ? 'field' : 'field off'}>
              <span>{t('siteName')}</span>
              <input
                type="text"
                value={s.siteName}
                placeholder="example.com"
                disabled={!captionOn}
                onChange={(e) => p.update({ siteName: e.currentTarget.value })}
              />
            </label>
          </div>
        )}

        <div className="settings-group">
          {flag('demos', t('demoMenu'))}
          <label className="field">
            <span>{t('language')}</span>
            <select value={p.language} onChange={(e) => setLanguage(e.currentTarget.value)}>
              {languageList.map((l) => (
                <option key={l.code} value={l.code}>
                  {l.name}
                </option>
              ))}
            </select>
          </label>
        </div>
      </div>

      {p.account}

      <footer className="settings-credits">
        <p className="credits">
          {t('soundCredits')}{' '}
          <a href={soundLicenseUrl} target="_blank" rel="noreferrer">
            {t('license')}
          </a>
        </p>
        <p className="credits">
          {t('musicFontCredits')}{' '}
          <a href={fontLicenseUrl} target="_blank" rel="noreferrer">
            {t('license')}
          </a>
        </p>
      </footer>

      {androidShell && (
        <button type="button" className="quit" onClick={quitApp}>
          {t('quit')}
        </button>
      )}
    </section>
  );
}
