import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseArguments } from './commandLine';

describe('the baseline command line', () => {
  it.each([
    [['build'], { parts: ['host', 'chromium'] }],
    [['build', 'startup'], { parts: ['startup'] }],
    [['build', 'passes', '480x270', '--vs', 'HEAD~3'], { parts: ['passes'], size: [480, 270], revision: 'HEAD~3' }],
    [['build', 'host', 'chromium'], { parts: ['host', 'chromium'] }],
    [['build', 'mainthread', '--vs', '918aa55'], { parts: ['mainthread'], revision: '918aa55' }],
  ])('%j', (args, expected) => {
    const request = parseArguments(args);
    if (request === 'help') throw new Error('help');
    expect({ parts: [...request.parts], size: request.size, revision: request.revision }).toEqual({
      size: undefined,
      revision: undefined,
      ...expected,
    });
    expect(request.build).toBe(resolve('build'));
  });

  it.each([
    [['build', 'pases'], /unknown argument pases/],
    [['build', 'passes', '--vs'], /--vs needs a git revision/],
    [['build', 'host', '480x270'], /belong to the parts "passes" and "mainthread"/],
    [['build', 'chromium', '--vs', 'HEAD'], /belong to the parts "passes" and "mainthread"/],
    [[], /give the build folder first/],
    [['--vs', 'HEAD'], /give the build folder first/],
  ])('refuses %j', (args, message) => {
    expect(() => parseArguments(args)).toThrow(message);
  });

  it('answers --help anywhere', () => {
    expect(parseArguments(['build', 'passes', '--help'])).toBe('help');
  });
});
