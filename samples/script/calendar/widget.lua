-- Month calendar: this month with today marked. The wheel turns the months,
-- a click on the title comes back to today. Redrawn when the day changes.
photo.set_size(224, 204)

local NAMES = {"January", "February", "March", "April", "May", "June", "July",
               "August", "September", "October", "November", "December"}
local DAYS = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}
local today = time.now()
local shown = {year = today.year, month = today.month}

-- Once a minute: a new day moves the mark (and the month, at its turn).
every(60000, function()
  local now = time.now()
  if now.day ~= today.day or now.month ~= today.month or now.year ~= today.year then
    if shown.year == today.year and shown.month == today.month then
      shown.year, shown.month = now.year, now.month
    end
    today = now
    redraw()
  end
end)

function on_wheel(notches)
  local step = notches > 0 and -1 or 1
  shown.month = shown.month + step
  if shown.month < 1 then shown.month, shown.year = 12, shown.year - 1 end
  if shown.month > 12 then shown.month, shown.year = 1, shown.year + 1 end
  redraw()
end

function on_click(x, y)
  if y < 34 then
    shown.year, shown.month = today.year, today.month
    redraw()
  end
end

function on_paint(g)
  g:rect(0, 0, g.width, g.height, {fill = "#1c2430e6", line = "#ffffff40", radius = 10})
  g:text(NAMES[shown.month] .. " " .. shown.year, 0, 6, g.width, 24,
         {size = 15, bold = true, color = "#f0f4f8", align = "center", valign = "middle"})
  local cell, left, top = 29, 10, 34
  for i, name in ipairs(DAYS) do
    g:text(name, left + (i - 1) * cell, top, cell, 18,
           {size = 11, color = i >= 6 and "#f0a070" or "#9aa6b4", align = "center"})
  end
  -- Monday first: the column of the 1st.
  local first = (time.weekday(shown.year, shown.month, 1) + 5) % 7
  local isThisMonth = shown.year == today.year and shown.month == today.month
  for day = 1, time.days_in_month(shown.year, shown.month) do
    local slot = first + day - 1
    local x, y = left + (slot % 7) * cell, top + 22 + (slot // 7) * 24
    local colour = slot % 7 >= 5 and "#f0a070" or "#e6ebf0"
    if isThisMonth and day == today.day then
      g:ellipse(x + 3, y - 1, cell - 6, 22, {fill = "#3d8bfd"})
      colour = "#ffffff"
    end
    g:text(tostring(day), x, y, cell, 20, {size = 12, color = colour, align = "center", valign = "middle"})
  end
end
