#!/usr/bin/env bash
# Takes the screenshots in docs/: Quillmark on a virtual screen (Xvfb), in a scratch folder filled
# with sample notes, pad text and history. Usage: screenshots.sh [path to quillmark]; without a
# path it builds Quillmark first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
docs="$root/docs"

if [ $# -ge 1 ]; then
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

printf '%s' '/home/ana/Documentos/pagamentos/janeiro.txt' >"$folder/data/conf/path.dat"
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
window="" X=0 Y=0 scale=1
start() {  # start [scale factor]
  scale="${1:-1}"
  (cd "$folder" && exec env -u LC_ALL LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 QT_QPA_PLATFORM=xcb \
     QT_SCALE_FACTOR="$scale" XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  window=""
  for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^Quillmark   -   ' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "Quillmark did not start:" >&2; cat "$work/program.log" >&2; exit 1; }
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
  import -window "$window" "$docs/$1"
  echo "docs/$1"
}

start
shot anotacoes.png
click 30 12          # the tab "Conversão de texto"
shot conversao.png
xdotool key Right Right  # the tab strip has the focus: on to "Histórico"
shot historico.png
xdotool key Left
double_click 500 250  # note 2 in the editor, with the switcher
shot editor.png
click 1072 710        # "Configurações"
shot configuracoes.png
stop

for scale in 1.5 2; do
  start "$scale"
  click 500 279  # note 2 takes the focus
  shot "escala-$(awk -v s="$scale" 'BEGIN { print s * 100 }').png"
  stop
done
