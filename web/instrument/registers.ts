import type { Instrument, Reed, Register, RegisterSet, LocalizedText } from '../format';

// The reed ranks of the default sets; the detuned middle reed differs by family.
const low = (): Reed => ({ offset: -12 });
const middle = (): Reed => ({ offset: 0 });
const high = (): Reed => ({ offset: 12 });
const buttonDetuned = (): Reed => ({ offset: 0, detune: 2 });
const pianoDetuned = (): Reed => ({ offset: 0, detune: 14 });

export function makeRegister(id: string, uk: string, en: string, reeds: Reed[]): Register {
  const name: LocalizedText = { uk, en };
  return { id, name, reeds };
}

/** The ten right-hand registers; the eighth is "violin" or "celeste". */
export function rightRegisters(detuned: Reed, violin: boolean): Register[] {
  const d = (): Reed => ({ ...detuned });
  return [
    makeRegister('clarinet', 'Кларнет', 'Clarinet', [middle()]),
    makeRegister('bassoon', 'Фагот', 'Bassoon', [low()]),
    makeRegister('piccolo', 'Пікколо', 'Piccolo', [high()]),
    makeRegister('bandoneon', 'Бандонеон', 'Bandoneon', [low(), middle()]),
    makeRegister('oboe', 'Гобой', 'Oboe', [middle(), high()]),
    makeRegister('organ', 'Орган', 'Organ', [low(), high()]),
    makeRegister('harmonium', 'Фісгармонія', 'Harmonium', [low(), middle(), high()]),
    violin
      ? makeRegister('violin', 'Скрипка', 'Violin', [middle(), d()])
      : makeRegister('celeste', 'Челеста', 'Celeste', [middle(), d()]),
    makeRegister('accordion', 'Акордеон', 'Accordion', [middle(), d(), high()]),
    makeRegister('master', 'Тутті', 'Master', [low(), middle(), d(), high()]),
  ];
}

export function leftRegisters(): Register[] {
  return [
    makeRegister('full', 'Повний', 'Full', [middle()]),
    makeRegister('soft', 'М\'який (4′)', 'Soft (4′)', [high()]),
    makeRegister('deep', 'Глибокий (16′)', 'Deep (16′)', [low(), middle()]),
    makeRegister('master', 'Тутті', 'Master', [low(), middle(), high()]),
  ];
}

export function buttonRegisterSet(): RegisterSet {
  return { right: rightRegisters(buttonDetuned(), false), left: leftRegisters() };
}

export function pianoRegisterSet(): RegisterSet {
  return { right: rightRegisters(pianoDetuned(), true), left: leftRegisters() };
}

/** The instrument's own registers, else its family's default set. */
export function registersOf(instrument: Pick<Instrument, 'registers' | 'family'>): RegisterSet {
  if (instrument.registers) return instrument.registers;
  return instrument.family === 'button' ? buttonRegisterSet() : pianoRegisterSet();
}

export function findRegister(list: readonly Register[], id: string): Register | undefined {
  return list.find((r) => r.id === id);
}

/** How the staff marks a register: low and high ranks, count of middle reeds. */
export interface RegisterSummary {
  low: boolean;
  middle: number;
  high: boolean;
}

export function registerSummary(register: Register): RegisterSummary {
  return {
    low: register.reeds.some((r) => r.offset < 0),
    middle: register.reeds.filter((r) => r.offset === 0).length,
    high: register.reeds.some((r) => r.offset > 0),
  };
}
