<?php
/**
 * Fills the freshly installed demo site: users, sections, tags, pictures,
 * the articles of articles.php, their comments and counters. Run once by
 * scripts/site after install.php; a second run does nothing.
 *
 * Slugs are stable (site/README.md lists the fixtures the app's tests use);
 * dates are relative to the time of seeding, newest first, 10 hours or so
 * apart, the newest 20 minutes old.
 */

require __DIR__ . '/bootstrap.php';
$kivora_users    = require __DIR__ . '/users.php';
$kivora_articles = require __DIR__ . '/articles.php';

require '/usr/share/wordpress/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/image.php';
require_once ABSPATH . 'wp-admin/includes/post.php';

if ( get_option( 'kivora_demo_seeded' ) ) {
	echo "seed: already seeded\n";
	exit( 0 );
}
if ( ! class_exists( 'Kivora_Post_Data' ) ) {
	kivora_demo_fail( 'seed: the companion plugin is not active' );
}
if ( ! function_exists( 'imagecreatetruecolor' ) ) {
	kivora_demo_fail( 'seed: PHP GD is missing (php-gd)' );
}

const KIVORA_CATEGORIES = array(
	'politics'    => array( 'سياسة', 'الشأن السياسي المحلي والإقليمي.' ),
	'economy'     => array( 'اقتصاد', 'الأسواق والمال والأعمال.' ),
	'sports'      => array( 'رياضة', 'كرة القدم والألعاب الأخرى.' ),
	'technology'  => array( 'تكنولوجيا', 'التقنية والاتصالات والابتكار.' ),
	'culture'     => array( 'ثقافة وفنون', 'الأدب والسينما والمسرح والتراث.' ),
	'health'      => array( 'صحة', 'الطب والصحة العامة.' ),
	'environment' => array( 'بيئة', 'المناخ والطبيعة.' ),
	'opinion'     => array( 'رأي', 'مقالات الرأي.' ),
);

const KIVORA_TAGS = array(
	'elections'  => 'انتخابات',
	'parliament' => 'البرلمان',
	'inflation'  => 'التضخم',
	'energy'     => 'الطاقة',
	'football'   => 'الكرة',
	'world-cup'  => 'كأس العالم',
	'startups'   => 'ريادة',
	'ai'         => 'الذكاء_الاصطناعي',
	'vaccines'   => 'لقاحات',
	'cinema'     => 'السينما',
	'books'      => 'كتب',
	'climate'    => 'المناخ',
	'water'      => 'المياه',
);

/** Colour pairs for the pictures' gradients. */
const KIVORA_PALETTES = array(
	array( array( 12, 35, 86 ), array( 37, 99, 235 ) ),
	array( array( 120, 20, 30 ), array( 239, 68, 68 ) ),
	array( array( 6, 78, 59 ), array( 16, 185, 129 ) ),
	array( array( 88, 28, 135 ), array( 192, 132, 252 ) ),
	array( array( 124, 45, 18 ), array( 251, 146, 60 ) ),
	array( array( 15, 23, 42 ), array( 100, 116, 139 ) ),
	array( array( 22, 78, 99 ), array( 34, 211, 238 ) ),
	array( array( 113, 63, 18 ), array( 250, 204, 21 ) ),
);

/**
 * Draws a news-style picture: a gradient sky, translucent discs, a skyline
 * and a small label, different for every $seed.
 */
function kivora_demo_draw( $path, $width, $height, $seed, $format ) {
	mt_srand( $seed );
	$img     = imagecreatetruecolor( $width, $height );
	$palette = KIVORA_PALETTES[ $seed % count( KIVORA_PALETTES ) ];
	list( $top, $bottom ) = mt_rand( 0, 1 ) ? $palette : array_reverse( $palette );
	for ( $y = 0; $y < $height; $y++ ) {
		$t     = $y / max( 1, $height - 1 );
		$color = imagecolorallocate(
			$img,
			(int) ( $top[0] + ( $bottom[0] - $top[0] ) * $t ),
			(int) ( $top[1] + ( $bottom[1] - $top[1] ) * $t ),
			(int) ( $top[2] + ( $bottom[2] - $top[2] ) * $t )
		);
		imageline( $img, 0, $y, $width - 1, $y, $color );
	}
	imagealphablending( $img, true );
	for ( $k = 0; $k < 7; $k++ ) {
		$disc = imagecolorallocatealpha( $img, mt_rand( 180, 255 ), mt_rand( 180, 255 ), mt_rand( 180, 255 ), mt_rand( 85, 115 ) );
		$r    = mt_rand( (int) ( $height * 0.15 ), (int) ( $height * 0.7 ) );
		imagefilledellipse( $img, mt_rand( 0, $width ), mt_rand( 0, (int) ( $height * 0.7 ) ), $r, $r, $disc );
	}
	$band = imagecolorallocatealpha( $img, 255, 255, 255, 110 );
	imagefilledpolygon( $img, array( 0, (int) ( $height * 0.55 ), $width, (int) ( $height * 0.25 ), $width, (int) ( $height * 0.4 ), 0, (int) ( $height * 0.7 ) ), $band );
	$skyline = imagecolorallocatealpha( $img, 10, 15, 30, 25 );
	$x       = 0;
	while ( $x < $width ) {
		$w = mt_rand( (int) ( $width * 0.03 ), (int) ( $width * 0.09 ) );
		$h = mt_rand( (int) ( $height * 0.12 ), (int) ( $height * 0.42 ) );
		imagefilledrectangle( $img, $x, $height - $h, $x + $w, $height - 1, $skyline );
		$x += $w + mt_rand( 0, (int) ( $width * 0.01 ) );
	}
	// A label drawn with the built-in font, enlarged.
	$text  = sprintf( 'KIVORA %02d', $seed );
	$small = imagecreatetruecolor( imagefontwidth( 5 ) * strlen( $text ) + 8, imagefontheight( 5 ) + 6 );
	imagefill( $small, 0, 0, imagecolorallocate( $small, 239, 68, 68 ) );
	imagestring( $small, 5, 4, 3, $text, imagecolorallocate( $small, 255, 255, 255 ) );
	$scale = max( 2, (int) ( $width / 400 ) );
	imagecopyresized( $img, $small, (int) ( $width * 0.04 ), (int) ( $height * 0.06 ), 0, 0, imagesx( $small ) * $scale, imagesy( $small ) * $scale, imagesx( $small ), imagesy( $small ) );
	imagedestroy( $small );

	$ok = 'png' === $format ? imagepng( $img, $path, 6 ) : imagejpeg( $img, $path, 85 );
	imagedestroy( $img );
	if ( ! $ok ) {
		kivora_demo_fail( "seed: cannot write $path" );
	}
}

/** Makes a picture and adds it to the media library, with all its sizes. */
function kivora_demo_attachment( $title, $seed, $parent, $author, $format = 'jpg' ) {
	$uploads = wp_upload_dir();
	if ( ! empty( $uploads['error'] ) ) {
		kivora_demo_fail( 'seed: uploads folder: ' . $uploads['error'] );
	}
	$name = wp_unique_filename( $uploads['path'], sprintf( 'kivora-picture-%02d.%s', $seed, $format ) );
	$file = $uploads['path'] . '/' . $name;
	kivora_demo_draw( $file, 1600, 900, $seed, $format );

	$id = wp_insert_attachment(
		array(
			'post_mime_type' => 'png' === $format ? 'image/png' : 'image/jpeg',
			'post_title'     => $title,
			'post_content'   => '',
			'post_status'    => 'inherit',
			'post_author'    => $author,
			'guid'           => $uploads['url'] . '/' . $name,
		),
		$file,
		$parent,
		true
	);
	if ( is_wp_error( $id ) ) {
		kivora_demo_fail( 'seed: attachment: ' . $id->get_error_message() );
	}
	wp_update_attachment_metadata( $id, wp_generate_attachment_metadata( $id, $file ) );
	update_post_meta( $id, '_wp_attachment_image_alt', $title );
	return $id;
}

function kivora_demo_avatars( $count ) {
	$uploads = wp_upload_dir( null, false );
	$dir     = $uploads['basedir'] . '/kivora-demo';
	wp_mkdir_p( $dir );
	for ( $n = 0; $n < $count; $n++ ) {
		mt_srand( 1000 + $n );
		$img  = imagecreatetruecolor( 96, 96 );
		$pal  = KIVORA_PALETTES[ $n % count( KIVORA_PALETTES ) ];
		imagefill( $img, 0, 0, imagecolorallocate( $img, $pal[1][0], $pal[1][1], $pal[1][2] ) );
		$face = imagecolorallocate( $img, 250, 240, 230 );
		imagefilledellipse( $img, 48, 38, 36, 36, $face );
		imagefilledellipse( $img, 48, 96, 70, 60, $face );
		imagepng( $img, $dir . '/avatar-' . $n . '.png' );
		imagedestroy( $img );
	}
	update_option( 'kivora_demo_avatar_count', $count );
}

/** One body block as block-editor markup (what the editor of WordPress 6.1 saves). */
function kivora_demo_block( array $block, callable $figure ) {
	$home = untrailingslashit( home_url() );
	$fill = function ( $text ) use ( $home ) {
		return str_replace( '{home}', $home, $text );
	};
	switch ( $block[0] ) {
		case 'p':
			return "<!-- wp:paragraph -->\n<p>" . $fill( $block[1] ) . "</p>\n<!-- /wp:paragraph -->";
		case 'h2':
			return "<!-- wp:heading -->\n<h2>" . $fill( $block[1] ) . "</h2>\n<!-- /wp:heading -->";
		case 'h3':
			return "<!-- wp:heading {\"level\":3} -->\n<h3>" . $fill( $block[1] ) . "</h3>\n<!-- /wp:heading -->";
		case 'quote':
			return "<!-- wp:quote -->\n<blockquote class=\"wp-block-quote\"><!-- wp:paragraph -->\n<p>" . $fill( $block[1] ) . "</p>\n<!-- /wp:paragraph --><cite>" . esc_html( $block[2] ) . "</cite></blockquote>\n<!-- /wp:quote -->";
		case 'ul':
		case 'ol':
			$items = '';
			foreach ( $block[1] as $item ) {
				$items .= "<!-- wp:list-item -->\n<li>" . $fill( $item ) . "</li>\n<!-- /wp:list-item -->";
			}
			$open = 'ol' === $block[0] ? "<!-- wp:list {\"ordered\":true} -->\n<ol>" : "<!-- wp:list -->\n<ul>";
			return $open . $items . '</' . $block[0] . ">\n<!-- /wp:list -->";
		case 'figure':
			$id  = $figure( $block[1] );
			$src = wp_get_attachment_image_url( $id, 'large' );
			return '<!-- wp:image {"id":' . $id . ',"sizeSlug":"large","linkDestination":"none"} -->' . "\n"
				. '<figure class="wp-block-image size-large"><img src="' . esc_url( $src ) . '" alt="' . esc_attr( $block[1] ) . '" class="wp-image-' . $id . '"/>'
				. '<figcaption class="wp-element-caption">' . esc_html( $block[1] ) . "</figcaption></figure>\n<!-- /wp:image -->";
	}
	kivora_demo_fail( 'seed: unknown block ' . $block[0] );
}

// --- Default content of a new install goes.
foreach ( array( 1, 2 ) as $default_post ) {
	wp_delete_post( $default_post, true );
}
$privacy = (int) get_option( 'wp_page_for_privacy_policy' );
if ( $privacy ) {
	wp_delete_post( $privacy, true );
	update_option( 'wp_page_for_privacy_policy', 0 );
}

// --- Users.
$ids = array();
foreach ( $kivora_users as $key => $user ) {
	$existing = get_user_by( 'login', $user['login'] );
	$data     = array(
		'user_login'   => $user['login'],
		'user_email'   => $user['email'],
		'display_name' => $user['name'],
		'nickname'     => $user['name'],
		'role'         => $user['role'],
	);
	if ( $existing ) {
		$data['ID'] = $existing->ID;
		$id         = wp_update_user( $data );
	} else {
		$data['user_pass'] = $user['password'];
		$id                = wp_insert_user( $data );
	}
	if ( is_wp_error( $id ) ) {
		kivora_demo_fail( "seed: user {$user['login']}: " . $id->get_error_message() );
	}
	$ids[ $key ] = (int) $id;
}
// Content is written as the administrator, who may post any markup.
wp_set_current_user( $ids['admin'] );

// --- Sections and tags.
$categories = array();
$default    = (int) get_option( 'default_category' );
wp_update_term( $default, 'category', array( 'name' => 'منوعات', 'slug' => 'misc', 'description' => 'أخبار متنوعة.' ) );
$categories['misc'] = $default;
foreach ( KIVORA_CATEGORIES as $slug => list( $name, $description ) ) {
	$term = wp_insert_term( $name, 'category', array( 'slug' => $slug, 'description' => $description ) );
	if ( is_wp_error( $term ) ) {
		kivora_demo_fail( "seed: category $slug: " . $term->get_error_message() );
	}
	$categories[ $slug ] = (int) $term['term_id'];
}
$tags = array();
foreach ( KIVORA_TAGS as $slug => $name ) {
	$term = wp_insert_term( $name, 'post_tag', array( 'slug' => $slug ) );
	if ( is_wp_error( $term ) ) {
		kivora_demo_fail( "seed: tag $slug: " . $term->get_error_message() );
	}
	$tags[ $slug ] = (int) $term['term_id'];
}

kivora_demo_avatars( 8 );

// --- Articles, oldest first, so that a newer article always has a greater
// id, as on a site that publishes as it goes (the app relies on it).
$now      = time();
$picture  = 0;
$guest_no = 0;
foreach ( array_reverse( $kivora_articles, true ) as $i => $article ) {
	$ts     = $now - 20 * MINUTE_IN_SECONDS - $i * 10 * HOUR_IN_SECONDS - ( ( $i * 17 ) % 50 ) * MINUTE_IN_SECONDS;
	$author = $ids[ $article['by'] ];

	$figure = function ( $caption ) use ( &$picture, $author ) {
		$picture++;
		// Every other figure is a PNG, so both kinds are served.
		return kivora_demo_attachment( $caption, 100 + $picture, 0, $author, $picture % 2 ? 'png' : 'jpg' );
	};
	$html = array();
	foreach ( $article['body'] as $block ) {
		$html[] = kivora_demo_block( $block, $figure );
	}

	$post_id = wp_insert_post(
		array(
			'post_type'      => 'post',
			'post_status'    => 'publish',
			'post_name'      => $article['slug'],
			'post_title'     => $article['title'],
			'post_excerpt'   => null === $article['excerpt'] ? '' : $article['excerpt'],
			'post_content'   => implode( "\n\n", $html ),
			'post_author'    => $author,
			'post_date'      => get_date_from_gmt( gmdate( 'Y-m-d H:i:s', $ts ) ),
			'post_date_gmt'  => gmdate( 'Y-m-d H:i:s', $ts ),
			'post_category'  => array( $categories[ $article['cat'] ] ),
			'comment_status' => empty( $article['closed'] ) ? 'open' : 'closed',
			'ping_status'    => 'closed',
		),
		true
	);
	if ( is_wp_error( $post_id ) ) {
		kivora_demo_fail( "seed: post {$article['slug']}: " . $post_id->get_error_message() );
	}
	if ( get_post_field( 'post_name', $post_id ) !== $article['slug'] ) {
		kivora_demo_fail( "seed: post {$article['slug']} did not keep its slug" );
	}
	if ( $article['tags'] ) {
		wp_set_post_terms( $post_id, array_map( fn( $t ) => $tags[ $t ], $article['tags'] ), 'post_tag' );
	}
	if ( ! empty( $article['source'] ) ) {
		update_post_meta( $post_id, Kivora_Post_Data::META_SOURCE_URL, $article['source'][0] );
		update_post_meta( $post_id, Kivora_Post_Data::META_SOURCE_NAME, $article['source'][1] );
	}
	if ( $article['image'] ) {
		set_post_thumbnail( $post_id, kivora_demo_attachment( $article['title'], $i + 1, $post_id, $author ) );
	}

	// Counters: older articles have been read more.
	mt_srand( 7000 + $i );
	update_post_meta( $post_id, Kivora_Post_Data::META_VIEWS, (string) ( 40 + $i * mt_rand( 20, 90 ) ) );
	update_post_meta( $post_id, Kivora_Post_Data::META_SHARES, (string) mt_rand( 0, 60 ) );
	foreach ( Kivora_Post_Data::REACTIONS as $kind ) {
		if ( mt_rand( 0, 2 ) ) {
			update_post_meta( $post_id, Kivora_Post_Data::META_REACTION_PREFIX . $kind, (string) mt_rand( 0, 40 ) );
		}
	}

	foreach ( $article['comments'] ?? array() as $k => list( $name, $text ) ) {
		$guest_no++;
		$when = min( $now - 5 * MINUTE_IN_SECONDS, $ts + ( $k + 1 ) * 37 * MINUTE_IN_SECONDS );
		$id   = wp_insert_comment(
			array(
				'comment_post_ID'      => $post_id,
				'comment_author'       => $name,
				'comment_author_email' => $k % 2 ? '' : 'reader' . $guest_no . '@kivora.example',
				'comment_author_IP'    => '127.0.0.1',
				'comment_content'      => $text,
				'comment_date'         => get_date_from_gmt( gmdate( 'Y-m-d H:i:s', $when ) ),
				'comment_date_gmt'     => gmdate( 'Y-m-d H:i:s', $when ),
				'comment_approved'     => 1,
				'comment_type'         => 'comment',
				'user_id'              => 0,
			)
		);
		if ( ! $id ) {
			kivora_demo_fail( "seed: comment on {$article['slug']}" );
		}
	}
}

// A signed-in reader's comment, under the subscriber's account.
$subscriber = get_userdata( $ids['subscriber'] );
$target     = get_page_by_path( 'youth-coding-camp', OBJECT, 'post' );
wp_insert_comment(
	array(
		'comment_post_ID'      => $target->ID,
		'comment_author'       => $subscriber->display_name,
		'comment_author_email' => $subscriber->user_email,
		'comment_content'      => 'تجربة رائعة، سجّلت أخي الصغير في دورة هذا العام.',
		'comment_date_gmt'     => gmdate( 'Y-m-d H:i:s', $now - 10 * MINUTE_IN_SECONDS ),
		'comment_date'         => get_date_from_gmt( gmdate( 'Y-m-d H:i:s', $now - 10 * MINUTE_IN_SECONDS ) ),
		'comment_approved'     => 1,
		'comment_type'         => 'comment',
		'user_id'              => $ids['subscriber'],
	)
);

update_option( 'kivora_demo_origin', untrailingslashit( home_url() ) );
update_option( 'kivora_demo_seeded', $now );

printf(
	"seed: %d articles, %d pictures, %d sections, %d tags\n",
	count( $kivora_articles ),
	(int) wp_count_posts( 'attachment' )->inherit,
	count( $categories ),
	count( $tags )
);
