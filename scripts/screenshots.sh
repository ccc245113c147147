#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots in docs/: Quillmark on a virtual screen (Xvfb), in a scratch folder filled
# with sample notes, pad text and history. Usage: screenshots.sh [path to quillmark]; without a
# path it builds Quillmark first. `screenshots.sh --windows path/to/quillmark.exe` takes those of
# docs/windows/ instead: the Windows program under Wine, in the prefix and regions that
# scripts/test-windows.sh made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
docs="$root/docs"
windows=""

if [ "${1:-}" = "--windows" ]; then
  windows=1
  program="$(realpath "${2:?path to quillmark.exe}")"
  docs="$root/docs/windows"
  # The prefix with Wine's own fonts in it, as Windows has its own (scripts/test-windows.sh).
  [ -f "$root/build/windows/wineprefix/drive_c/windows/Fonts/sserife.fon" ] ||
    { echo "run scripts/test-windows.sh first" >&2; exit 1; }
elif [ $# -ge 1 ]; then
  program="$(realpath "$1")"
else
  bash "$root/scripts/deps.sh" test
  cmake --preset default -S "$root" >/dev/null
  cmake --build --preset default --target quillmark
  program="$root/build/default/src/quillmark"
fi
for tool in Xvfb xdotool import iconv; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/deps.sh test)" >&2; exit 1; }
done

work="$(mktemp -d)"
folder="$work/folder"
mkdir -p "$folder/data/conf" "$work/runtime" "$docs"
chmod 700 "$work/runtime"
xvfb_pid="" program_pid=""
cleanup() {
  set +e
  for pid in "$program_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  [ -z "$windows" ] || WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- The sample folder: text files as Quillmark stores them (Windows-1252, CR LF) -------------

# store <file>: standard input, one line per line, without a break after the last one.
store() {
  local text
  text="$(cat)"
  printf '%s' "$text" | sed 's/$/\r/' | head -c -1 | iconv -f UTF-8 -t WINDOWS-1252 >"$folder/$1"
}

store data/1.nfl <<'EOF'
Reunião com a equipe de vendas – quinta-feira às 10h
---> Revisar as metas do trimestre
---> Apresentar o novo catálogo de outono
---> Fechar a escala de férias de julho
EOF
store data/2.nfl <<'EOF'
Lista de compras
- pão francês e manteiga
- café torrado
- leite integral (2 L)
- maçãs, bananas e mamão
EOF
store data/3.nfl <<'EOF'
Aniversário da Ana – sábado, 19h
Bolo de chocolate com morango encomendado na Doce Sabor.
Falta confirmar: Carla, Jorge e a turma da faculdade.
EOF
store data/4.nfl <<'EOF'
Telefones úteis
Dr. Paulo Mendes (dentista): (11) 3456-7890
Oficina do Zé: (11) 98765-4321
EOF
store data/5.nfl <<'EOF'
Livros: Dom Casmurro, Vidas Secas
EOF
store data/6.nfl <<'EOF'
Pagar a conta de luz até o dia 15
EOF
store data/7.nfl <<'EOF'
Academia: seg., qua. e sex. às 7h
EOF
store data/8.nfl <<'EOF'
Senha do Wi-Fi na geladeira
EOF
store bkp_conversor.txt <<'EOF'
Prezada Sra. Helena Souza,

Confirmamos o recebimento do pedido nº 4521, com entrega prevista para o dia 22 de março.
O pagamento foi aprovado e a nota fiscal segue em anexo.

Qualquer dúvida, estamos à disposição.

Atenciosamente,
Equipe de Atendimento
EOF

separator="$(printf '_%.0s' {1..71})"
# Each entry as the program writes it: the separator and a CR, the stamp, the note's lines. Read
# back, the separator's CR has become a line break.
history_entry() {  # stamp, then the note's lines on standard input
  printf '%s\r\r\n%s\r\n' "$separator" "$1"
  sed 's/$/\r/'
}
{
  history_entry "03/03/2025 - 09:12:45" <<'EOF'
Reunião de planejamento
---> Orçamento aprovado para o segundo semestre
---> Contratar dois estagiários
EOF
  history_entry "10/03/2025 - 17:40:02" <<'EOF'
Lista de compras
- arroz, feijão e azeite
- frutas da estação
EOF
  history_entry "14/03/2025 - 08:05:31" <<'EOF'
Reunião com a equipe de vendas – quinta-feira às 10h
---> Revisar as metas do trimestre
EOF
} | iconv -f UTF-8 -t WINDOWS-1252 >"$folder/data/hist.nfl"

if [ -n "$windows" ]; then
  printf '%s' 'C:\Users\Ana\Documents\pagamentos\janeiro.txt' >"$folder/data/conf/path.dat"
else
  printf '%s' '/home/ana/Documentos/pagamentos/janeiro.txt' >"$folder/data/conf/path.dat"
fi
printf '%s' '~~~~~~~~~~ fim do tópico ~~~~~~~~~~' | iconv -f UTF-8 -t WINDOWS-1252 >"$folder/data/conf/split.dat"
printf 'n' >"$folder/data/conf/restore.dat"

# --- The virtual screen and the program ---------------------------------------------------------

: >"$work/display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do grep -q . "$work/display" && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# shellcheck disable=SC2034  # X and Y are read by name in at()
window="" X=0 Y=0 zero=0 scale=1
if [ -n "$windows" ]; then
  cp -a "$root/build/windows/wineprefix" "$work/wineprefix"
  export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all LOCPATH="$root/build/windows/locale"
fi
wait_for_window() {  # sets window to the main window, once it shows
  window=""
  for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^Quillmark   -   ' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "Quillmark did not start:" >&2; cat "$work/program.log" >&2; exit 1; }
}
start() {  # start [scale factor]
  scale="${1:-1}"
  if [ -n "$windows" ]; then
    (cd "$folder" && exec env LC_ALL=pt_BR.UTF-8 WINEQT_SCALE_FACTOR="$scale" wine "$program" >>"$work/program.log" 2>&1) &
  else
    (cd "$folder" && exec env -u LC_ALL LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 QT_QPA_PLATFORM=xcb \
       QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  fi
  program_pid=$!
  wait_for_window
  # shellcheck disable=SC2034  # set by the eval, as are X and Y
  local WINDOW WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  rest
}
stop() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}
# Places are in the 1087 x 749 design pixels of the window.
click() { xdotool mousemove --sync "$(at "$1" X)" "$(at "$2" Y)" click 1; }
double_click() { xdotool mousemove --sync "$(at "$1" X)" "$(at "$2" Y)" click --repeat 2 --delay 60 1; }
at() { awk -v p="$1" -v s="$scale" -v o="${!2}" 'BEGIN { printf "%d", o + p * s }'; }
rest() {  # the mouse off the window (no hover, no tooltip) and the window drawn
  xdotool mousemove --sync 0 0
  sleep 0.8
}
shot() {
  rest
  if [ -n "$windows" ]; then  # Wine draws some child windows as X windows of their own
    import -window root -crop "$(at 1087 zero)x$(at 749 zero)+$X+$Y" +repage "$docs/$1"
  else
    import -window "$window" "$docs/$1"
  fi
  echo "${docs#"$root"/}/$1"
}

cp -a "$folder" "$work/filled"  # as it is before the first start, for the scaled pictures
start
shot anotacoes.png
click 30 12          # the tab "Conversão de texto"
shot conversao.png
if [ -n "$windows" ]; then  # the tabs, narrower in Windows' font
  click 240 12 && shot historico.png && click 164 12
else
  xdotool key Right Right  # the tab strip has the focus: on to "Histórico"
  shot historico.png
  xdotool key Left
fi
double_click 500 250  # note 2 in the editor, with the switcher
shot editor.png
click 1072 710        # "Configurações"
shot configuracoes.png
stop

# The find bar in note 1, then the list of what is found everywhere: typed without accents.
start
click 500 100
xdotool key ctrl+f
xdotool type --delay 40 "reuniao"
sleep 0.5
shot localizar.png
# Without a window manager the keys go to the window under the pointer, which the shot moved off.
xdotool mousemove --sync "$(at 800 X)" "$(at 300 Y)"
xdotool key Escape
sleep 0.5
xdotool key ctrl+shift+f
sleep 1  # Wine takes a moment to move the focus
xdotool key ctrl+a
xdotool type --delay 40 "reuniao"
sleep 0.8
shot localizar-tudo.png
xdotool key Escape
# The replace row on note 1: Ctrl+R, the words, Tab, the replacement; Enter replaces the first.
click 500 100
xdotool key ctrl+r
xdotool type --delay 40 -- "--->"
xdotool key Tab
xdotool type --delay 40 "•"
xdotool key Return
sleep 0.5
shot substituir.png
stop

# Spelling: a note with misspelled words underlined, and the context menu open on one of them,
# its suggestions found. The menu is a window of its own: the screen is taken where the window is.
store data/1.nfl <<'EOF'
Reunião com a equipe de vendas – quinta-feira às 10h
---> Revisar as metas do trimestre, concerteza
---> Abrir uma excessão para o pedido 4521
---> Mandar o relatorio ao Jorge até sexta
EOF
start
xdotool mousemove --sync "$(at 118 X)" "$(at 94 Y)" click 3  # on "relatorio"
sleep 1.5  # the suggestions come into the open menu
import -window root -crop "$(at 1087 zero)x$(at 749 zero)+$X+$Y" +repage "$docs/ortografia.png"
echo "${docs#"$root"/}/ortografia.png"
xdotool key Escape
stop
rm -rf "$folder" && cp -a "$work/filled" "$folder"

if [ -n "$windows" ]; then
  # A message box over the window: the one a first run in an empty folder shows.
  rm -rf "$folder" && mkdir -p "$folder"
  start
  sleep 2
  import -window root -crop "1087x749+$X+$Y" +repage "$docs/mensagem.png"
  echo "docs/windows/mensagem.png"
  stop
  rm -rf "$folder" && cp -a "$work/filled" "$folder"
fi

for scale in 1.25 1.5 1.75 2; do
  start "$scale"
  click 500 279  # note 2 takes the focus
  shot "escala-$(awk -v s="$scale" 'BEGIN { print s * 100 }').png"
  stop
done

# --- Scripts: a Hebrew line of 5,000 characters, a line with Thai -------------------------------
# In note 2, opened in the editor. A note holding what Windows-1252 lacks is stored in UTF-8,
# behind its byte order mark.
store_utf8() {  # store_utf8 <file>: standard input, one line per line
  local text
  text="$(cat)"
  { printf '\xEF\xBB\xBF'; printf '%s' "$text" | sed 's/$/\r/' | head -c -1; } >"$folder/$1"
}
# Numbered words, so that their order shows: at the line's far left its last numbers.
hebrew_line() {
  local LC_ALL=C.UTF-8 line="" i=1
  while [ "${#line}" -lt 5000 ]; do line+="מספר $i "; i=$((i + 1)); done
  printf '%s' "${line:0:5000}"
}
if [ -z "$windows" ]; then
  long="$(hebrew_line)"
  store_utf8 data/2.nfl <<EOF
Uma linha de 5.000 caracteres em hebraico e, abaixo, o seu fim numa linha curta:
$long
$(LC_ALL=C.UTF-8 bash -c 'printf "%s" "${1: -60}"' _ "$long")
EOF
  start
  double_click 500 250
  shot hebraico.png
  stop
  store_utf8 data/2.nfl <<'EOF'
Uma linha em português acima
ภาษาไทย: สวัสดีครับ ยินดีต้อนรับ – Thai com palavras latinas na mesma linha
Uma linha em português abaixo
EOF
  start
  double_click 500 250
  shot tailandes.png
  stop
fi

# --- The window on a laptop's screen ------------------------------------------------------------
# 1366 x 768 with a taskbar along the bottom: the window fitted above it, then dragged wider and
# lower, the design centred in it. On Linux IceWM is the window manager with its taskbar; on
# Windows, Wine's own desktop with its taskbar (a desktop named "shell" has one), also at
# 1920 x 1080 at 150 % (144 dots per inch).
laptop_screen() {  # laptop_screen <width>x<height>: a new X server of that size
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do grep -q . "$work/display" && break; sleep 0.1; done
  DISPLAY=":$(head -n1 "$work/display")"
}
screen_shot() {  # screen_shot <name>: the whole screen, taskbar included
  xdotool mousemove --sync 0 0
  sleep 2  # the window manager's frame and the first paint
  import -window root "$docs/$1"
  echo "${docs#"$root"/}/$1"
}
rm -rf "$folder" && cp -a "$work/filled" "$folder"
if [ -n "$windows" ]; then
  for screen in 1366x768:96:tela-1366.png 1920x1080:144:tela-1920-150.png; do
    IFS=: read -r size dpi name <<<"$screen"
    laptop_screen "$size"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    (cd "$folder" && exec env LC_ALL=pt_BR.UTF-8 wine explorer "/desktop=shell,$size" "$program" \
       >>"$work/program.log" 2>&1) &
    program_pid=$!
    wait_for_window
    screen_shot "$name"
    WINEPREFIX="$work/wineprefix" wineserver -k 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
  done
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
else
  laptop_screen 1366x768
  mkdir -p "$work/home"
  HOME="$work/home" icewm >"$work/wm.log" 2>&1 &
  wm_pid=$!
  (cd "$folder" && exec env -u LC_ALL LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 QT_QPA_PLATFORM=xcb \
     XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  wait_for_window
  screen_shot tela-1366.png
  xdotool windowsize --sync "$window" 1330 600
  sleep 1
  screen_shot redimensionada.png
  stop
  kill "$wm_pid" 2>/dev/null || true
fi
