// What kind of page this build is: scripts/build-web --test writes true here
// for the page's tests, whose test interface (window.tessarineTest) the
// viewer's page does without.
export const kTestBuild = false
