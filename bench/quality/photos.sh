# The photographs of the quality runs (sourced by run.sh and quick.sh).
b=/usr/share/backgrounds
w=/usr/share/wallpapers

# Packages: lomiri-wallpapers-16.04, lomiri-wallpapers-20.04 (Kleiber,
# Infinite-Sea), mate-backgrounds (mate/), plasma-workspace-wallpapers ($w).
# The order alternates the halves: odd places tuned, even places held out.
photos=(
  "$b/Dragonfly_by_Bolly.jpg"
  "$b/picosdeeuropa_by_Aitzol_Berasategi.jpg"
  "$w/Path/contents/images/2560x1600.jpg"
  "$w/Grey/contents/images/2560x1600.jpg"
  "$b/Bridge_by_Sander_Klootwijk.jpg"
  "$b/life_by_Aitzol_Berasategi.jpg"
  "$w/OneStandsOut/contents/images/2560x1600.jpg"
  "$b/mate/nature/LadyBird.jpg"
  "$b/aitzgorri_by_Aitzol_Berasategi.jpg"
  "$b/Picture_0B_by_freespace.jpg"
  "$b/friends_by_Aitzol_Berasategi.jpg"
  "$w/BytheWater/contents/images/2560x1600.jpg"
  "$b/greentock_by_Peter_Nerlich.jpg"
  "$b/free_by_Peter_Nerlich.jpg"
  "$w/EveningGlow/contents/images/2560x1600.jpg"
  "$w/ColdRipple/contents/images/2560x1600.jpg"
  "$b/sunset_by_Aitzol_Berasategi.jpg"
  "$b/seeding_by_Clements_Engelhardt.jpg"
  "$w/FallenLeaf/contents/images/2560x1600.jpg"
  "$w/ColorfulCups/contents/images/2560x1600.jpg"
  "$b/Wine_by_Jakkub_Mede.jpg"
  "$b/Kleiber_by_Lukas_Baubkus.jpg"
  "$b/analogpattern_by_Peter_Nerlich.jpg"
  "$b/mate/nature/Wood.jpg"
)

for f in "${photos[@]}"; do
  if [ ! -f "$f" ]; then
    echo "missing $f; install the photographs with:" >&2
    echo "  apt-get install lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds \\" >&2
    echo "    plasma-workspace-wallpapers" >&2
    exit 1
  fi
done
